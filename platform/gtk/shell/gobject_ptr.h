#pragma once
// Owning handles for GLib objects and memory, so that no code counts references or frees by hand.
#include <glib-object.h>

#include <memory>

#include "core/handle.h"

namespace lrk::gtk {

// Owns one reference of a GObject.
template <typename T>
using GObjectPtr = Handle<T, g_object_unref>;

// Takes over a reference that the caller already owns (a "transfer full" return value).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of its own to an object that the caller does not own.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GBytesPtr = Handle<GBytes, g_bytes_unref>;
using VariantPtr = Handle<GVariant, g_variant_unref>;
using GMainContextPtr = Handle<GMainContext, g_main_context_unref>;
using GCharPtr = Handle<gchar, g_free>;

// Memory that GLib hands over to be released with g_free (an array, a string).
template <typename T>
using GMemoryPtr = Handle<T, g_free>;

// A NULL-terminated array of strings that the caller owns with its strings (g_strsplit).
using StrvPtr = Handle<gchar*, g_strfreev>;

// A list whose cells the caller owns, not its elements (gtk_container_get_children).
using GListPtr = Handle<GList, g_list_free>;

inline void free_string_list(GSList* list) {
  g_slist_free_full(list, g_free);
}
// A list that the caller owns with its strings (gtk_file_chooser_get_filenames).
using StringListPtr = Handle<GSList, free_string_list>;

using GErrorPtr = Handle<GError, g_error_free>;

// Collects a GError through a `GError**` parameter: `call(..., out_error(error))`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorPtr& target) : target_(target) {}
  ~ErrorOut() { target_.reset(raw_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};

}  // namespace lrk::gtk
