// The external opener's own click handler: runs after the page (bubble phase on the window) and
// sends links that target "_blank", or that are clicked with Ctrl or Shift, to the browser.
(function () {
  "use strict";
  if (window.__LRK_OPENER_CLICK_INSTALLED__) return;
  window.__LRK_OPENER_CLICK_INSTALLED__ = true;

  function linkOnPath(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") {
        return node;
      }
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOnPath(event);
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    var bridge = window.__LRK_BRIDGE__;
    if (bridge && bridge.opener) {
      bridge.opener.openUrl(url.href).catch(function () {});
    }
  });
})();
