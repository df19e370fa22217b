// larkfold's own script world in the top document of a product page. The web engine does not
// hand the page an image on the clipboard nor files dropped from another program; larkfold
// reads them itself and offers them here just before the paste or drop they belong to. At that
// trusted paste or drop, and only there, the page's listeners get the event again with the same
// text data and the files added, as File objects. The page cannot see this world: nothing here
// is reachable from its scripts.
(function () {
  "use strict";
  if (window.__lrkCarried) return;

  // {purpose: "paste" | "paste-key" | "drop", origin, files: [File]}, or null.
  var offered = null;

  function decode(base64) {
    var text = atob(base64);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function take(purpose) {
    var files = offered && offered.purpose === purpose ? offered : null;
    offered = null;
    return files;
  }

  // The element that receives a paste: an editable one (a text field, or editable content).
  function editable(node) {
    var element = node && node.nodeType === Node.ELEMENT_NODE ? node : node && node.parentElement;
    if (!element) return false;
    if (element.isContentEditable) return true;
    var name = element.localName;
    return (name === "textarea" || name === "input") && !element.readOnly && !element.disabled;
  }

  // A data transfer with the text data of `source` and `files` after it.
  function transfer(source, files) {
    var data = new DataTransfer();
    if (source) {
      Array.prototype.forEach.call(source.types, function (type) {
        if (type !== "Files") data.setData(type, source.getData(type));
      });
    }
    files.forEach(function (file) { data.items.add(file); });
    return data;
  }

  // Hands `event`'s listeners `replacement` instead; the engine's own action for the event
  // still follows, unless a listener cancels the replacement.
  function replace(event, replacement) {
    event.stopImmediatePropagation();
    if (!event.target.dispatchEvent(replacement)) event.preventDefault();
  }

  function isPasteKey(event) {
    var v = event.key === "v" || event.key === "V" || event.code === "KeyV";
    if (event.altKey || event.metaKey) return false;
    return (event.ctrlKey && !event.shiftKey && v) ||
           (event.shiftKey && !event.ctrlKey && event.key === "Insert");
  }

  // A paste key's files are for the paste that this key leads to, which the engine runs while
  // the key is handled, unless the page cancels the key: after it they are gone.
  window.addEventListener("keydown", function (event) {
    if (!offered || offered.purpose !== "paste-key" || !event.isTrusted) return;
    if (!isPasteKey(event)) return;  // a key pressed before the paste key
    var armed = offered;
    armed.purpose = "paste";
    setTimeout(function () { if (offered === armed) offered = null; }, 0);
  }, true);

  // The files offered for the trusted `event` (of `purpose`), unless the engine gave it files
  // of its own in `data`; the offer is used up either way.
  function carriedFor(event, purpose, data) {
    if (!event.isTrusted) return null;  // the page's own events leave the offer for the user's
    var carried = take(purpose);
    if (!carried || carried.origin !== location.origin) return null;
    if (data && data.files.length) return null;
    return carried;
  }

  window.addEventListener("paste", function (event) {
    var carried = carriedFor(event, "paste", event.clipboardData);
    if (!carried) return;
    if (!editable(event.target) || !editable(document.activeElement)) return;
    replace(event, new ClipboardEvent("paste", {
      bubbles: true, cancelable: true, composed: true,
      clipboardData: transfer(event.clipboardData, carried.files)
    }));
  }, true);

  window.addEventListener("drop", function (event) {
    var carried = carriedFor(event, "drop", event.dataTransfer);
    if (!carried) return;
    replace(event, new DragEvent("drop", {
      bubbles: true, cancelable: true, composed: true, view: window, detail: event.detail,
      screenX: event.screenX, screenY: event.screenY, clientX: event.clientX,
      clientY: event.clientY, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey, button: event.button,
      buttons: event.buttons, relatedTarget: event.relatedTarget,
      dataTransfer: transfer(event.dataTransfer, carried.files)
    }));
  }, true);

  Object.defineProperty(window, "__lrkCarried", {value: Object.freeze({
    // `list`: [{name, type, lastModified, data (Base64)}], for the next `purpose` event of a
    // document on `origin`; replaces what was offered before.
    offer: function (purpose, origin, list) {
      offered = {purpose: purpose, origin: origin, files: list.map(function (entry) {
        return new File([decode(entry.data)], entry.name,
                        {type: entry.type, lastModified: entry.lastModified});
      })};
    },
    withdraw: function () { offered = null; }
  })});
})();
