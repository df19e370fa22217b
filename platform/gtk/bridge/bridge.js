// larkfold's page bridge, present in every frame before the page's own scripts.
// Calls travel as POST requests to larkfold's bridge scheme, the operation in the path and the
// arguments (JSON text) in the query; larkfold knows the caller from the engine (the web view
// and the request's Origin), never from the request, and never reads a request's body.
(function () {
  "use strict";
  if (window.__LRK_BRIDGE__) return;

  var endpoint = "@ENDPOINT@";
  var nativeFetch = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var encode = encodeURIComponent;
  // Listener id -> { event, handler }, for the listeners of this document.
  var listeners = new Map();

  // The URLs of frames that larkfold may admit (expressions), or null. The engine blocks the
  // calls of any other frame before they start, so they would get no answer: such a frame's
  // calls are refused here, with larkfold's own messages.
  var admittedFrames = (@ADMITTED_FRAMES@ || null);
  var admittedHere = admittedFrames === null || admittedFrames.some(function (source) {
    return new RegExp(source, "i").test(String(location.href));
  });
  var operationName = /^[A-Za-z0-9.:_-]{1,128}$/;

  function invoke(command, args) {
    if (!admittedHere) {
      var name = String(command);
      return Promise.reject(operationName.test(name) ? "Command " + name + " not allowed by ACL"
                                                     : "invalid command name");
    }
    var url;
    try {
      url = endpoint + encode(String(command)) + "?" +
            encode(stringify(args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return nativeFetch(url, {
      method: "POST",
      cache: "no-store",
      credentials: "omit",
    }).then(
      function (response) {
        return response.text().then(function (text) {
          var answer = parse(text);
          if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
          return answer.result;
        });
      },
      function (error) {
        throw String(error && error.message ? error.message : error);
      });
  }

  // The payload travels as JSON text, exactly as JSON.stringify wrote it.
  function payloadText(payload) {
    var text = payload === undefined ? "null" : stringify(payload);
    return text === undefined ? "null" : text;
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("handler is not a function");
    return invoke("event.listen", { event: event }).then(function (id) {
      listeners.set(id, { event: event, handler: handler });
      return function () {
        return unlisten(event, id);
      };
    });
  }

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke("event.unlisten", { event: event, id: id });
  }

  // Called by larkfold to deliver an event to this document's listeners.
  function dispatch(event, text) {
    var payload;
    try {
      payload = parse(text);
    } catch (e) {
      return;
    }
    listeners.forEach(function (listener, id) {
      if (listener.event !== event) return;
      try {
        listener.handler({ event: event, id: id, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  var bridge = {
    invoke: invoke,
    event: {
      listen: listen,
      unlisten: unlisten,
      emit: function (event, payload) {
        return invoke("event.emit", { event: event, payload: payloadText(payload) });
      },
      emitTo: function (target, event, payload) {
        return invoke("event.emit_to",
                      { target: target, event: event, payload: payloadText(payload) });
      },
    },
    opener: {
      openUrl: function (url, openWith) {
        var args = { url: url };
        if (openWith !== undefined) args["with"] = openWith;
        return invoke("opener.open_url", args);
      },
    },
    deepLink: {
      getCurrent: function () {
        return invoke("deep_link.get_current", {});
      },
      onOpenUrl: function (handler) {
        return listen("deep-link://new-url", function (event) {
          handler(event.payload);
        });
      },
    },
    window: {
      toggleMaximize: function () {
        return invoke("window.toggle_maximize", {});
      },
      isFullscreen: function () {
        return invoke("window.is_fullscreen", {});
      },
      startDragging: function () {
        return invoke("window.start_dragging", {});
      },
    },
  };
  Object.defineProperty(bridge, "__dispatch", { value: dispatch });
  Object.freeze(bridge.event);
  Object.freeze(bridge.opener);
  Object.freeze(bridge.deepLink);
  Object.freeze(bridge.window);
  Object.freeze(bridge);
  Object.defineProperty(window, "__LRK_BRIDGE__", {
    value: bridge,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
