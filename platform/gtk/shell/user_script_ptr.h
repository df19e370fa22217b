#pragma once
// Owning handle for a WebKit user script (a reference-counted boxed type, not a GObject).
#include <webkit2/webkit2.h>

#include "core/handle.h"

namespace lrk::gtk {

// Owns one reference of a user script; the content manager takes its own when it is added.
using UserScriptPtr = Handle<WebKitUserScript, webkit_user_script_unref>;

}  // namespace lrk::gtk
