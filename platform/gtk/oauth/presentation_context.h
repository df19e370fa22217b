#pragma once
// The presentation context of a sign-in: the window that its waiting sheet stands over. A
// GObject type, LrkOAuthPresentationContext, registered once per process on first use; each
// instance holds a strong reference to its anchor window for as long as the sign-in lives.
#include <gtk/gtk.h>

#include "gtk/shell/gobject_ptr.h"

G_BEGIN_DECLS

#define LRK_TYPE_OAUTH_PRESENTATION_CONTEXT (lrk_oauth_presentation_context_get_type())
G_DECLARE_FINAL_TYPE(LrkOAuthPresentationContext, lrk_oauth_presentation_context, LRK,
                     OAUTH_PRESENTATION_CONTEXT, GObject)

G_END_DECLS

namespace lrk::gtk {

using PresentationContext = GObjectPtr<LrkOAuthPresentationContext>;

// A new context that holds its own reference to `anchor`.
[[nodiscard]] PresentationContext new_presentation_context(GtkWindow* anchor);

// The anchor window; the caller does not own it (the context does).
[[nodiscard]] GtkWindow* presentation_anchor(LrkOAuthPresentationContext* context);

}  // namespace lrk::gtk
