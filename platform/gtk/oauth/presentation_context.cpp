#include "gtk/oauth/presentation_context.h"

struct _LrkOAuthPresentationContext {
  GObject parent_instance;
  GtkWindow* anchor;  // one strong reference, released when the context goes
};

// The type is registered with GLib once, under a one-time initialisation that is safe against
// concurrent first use.
// (GLib's type macros cast in C style.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
G_DEFINE_FINAL_TYPE(LrkOAuthPresentationContext, lrk_oauth_presentation_context, G_TYPE_OBJECT)
#pragma GCC diagnostic pop

static void lrk_oauth_presentation_context_dispose(GObject* object) {
  auto* self = LRK_OAUTH_PRESENTATION_CONTEXT(object);
  g_clear_object(&self->anchor);
  G_OBJECT_CLASS(lrk_oauth_presentation_context_parent_class)->dispose(object);
}

static void lrk_oauth_presentation_context_class_init(LrkOAuthPresentationContextClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = lrk_oauth_presentation_context_dispose;
}

static void lrk_oauth_presentation_context_init(LrkOAuthPresentationContext* self) {
  self->anchor = nullptr;
}

namespace lrk::gtk {

PresentationContext new_presentation_context(GtkWindow* anchor) {
  auto context = adopt(static_cast<LrkOAuthPresentationContext*>(
      g_object_new(LRK_TYPE_OAUTH_PRESENTATION_CONTEXT, nullptr)));
  context->anchor = static_cast<GtkWindow*>(g_object_ref(anchor));
  return context;
}

GtkWindow* presentation_anchor(LrkOAuthPresentationContext* context) {
  return context->anchor;
}

}  // namespace lrk::gtk
