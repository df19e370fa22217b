#pragma once
// Owning handle for a WebKit user script (a reference-counted boxed type, not a GObject).
#include <webkit2/webkit2.h>

#include <memory>

namespace lrk::gtk {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const {
    if (script) webkit_user_script_unref(script);
  }
};

// Owns one reference of a user script; the content manager takes its own when it is added.
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

}  // namespace lrk::gtk
