// Link interception: links that would leave larkfold's hosts, that ask for a new tab, or that
// are clicked with Cmd or Ctrl held open in the user's browser instead of this window; so do
// window.open calls for web and mail addresses. The navigation guard stays the last word.
(function () {
  // 1. Once per document.
  if (window.__LRK_LINK_INTERCEPT_INSTALLED__) return;
  window.__LRK_LINK_INTERCEPT_INSTALLED__ = true;

  // 2. The allowed hosts, read once.
  var allowedHosts = window.__LRK_ALLOWED_HOSTS__ || [];

  // 3. The host rule of the navigation guard.
  function isAllowedHost(host) {
    if (!host) return false;
    var h = String(host).toLowerCase();
    for (var i = 0; i < allowedHosts.length; i++) {
      var entry = String(allowedHosts[i]).toLowerCase();
      if (entry.indexOf("*.") === 0) {
        var suffix = entry.slice(2);
        if (h === suffix || h.endsWith("." + suffix)) return true;
      } else if (h === entry) {
        return true;
      }
    }
    return false;
  }

  // 4. Hand a URL to the external opener without waiting; never throw into the page.
  function openExternally(url) {
    try {
      var bridge = window.__LRK_BRIDGE__;
      if (bridge && bridge.opener && typeof bridge.opener.openUrl === "function") {
        var pending = bridge.opener.openUrl(url);
        if (pending && typeof pending.catch === "function") pending.catch(function () {});
      }
    } catch (e) {}
  }

  // 5. The absolute URL of a link text, or null.
  function resolve(text) {
    try {
      return new URL(text, document.baseURI);
    } catch (e) {
      return null;
    }
  }

  // 6. Schemes that belong to the mail and telephony handlers.
  function isExternalScheme(url) {
    return url.protocol === "mailto:" || url.protocol === "tel:";
  }

  // 7. Clicks, in the capture phase, before the page's own listeners.
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented) return;
    var node = event.target;
    while (node && node.nodeName !== "A") node = node.parentElement;
    if (!node) return;
    var href = node.getAttribute("href");
    if (!href) return;
    var url = resolve(href);
    if (!url) return;
    if (isExternalScheme(url)) {
      event.preventDefault();
      openExternally(node.href);
      return;
    }
    if (url.protocol !== "http:" && url.protocol !== "https:") return;
    var targetBlank = node.getAttribute("target") === "_blank";
    var allowed = isAllowedHost(url.hostname);
    var modifier = event.metaKey || event.ctrlKey;
    if (targetBlank || !allowed || (modifier && allowed)) {
      event.preventDefault();
      openExternally(node.href);
    }
  }, true);

  // 8. window.open for web and mail addresses opens outside, as an absolute URL.
  try {
    var nativeOpen = window.open;
    window.open = function (first) {
      var url = typeof first === "string" ? resolve(first) : null;
      var scheme = url ? url.protocol : null;
      if (scheme === "http:" || scheme === "https:" || scheme === "mailto:") {
        openExternally(url.href);
        return null;
      }
      return nativeOpen.apply(window, arguments);
    };
  } catch (e) {}
})();
