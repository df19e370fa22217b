#pragma once
// GActions: the one place larkfold makes them. An activation runs its body through guarded(),
// so nothing thrown there unwinds into GIO.
#include <gio/gio.h>

#include <functional>

#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

// The body of an activation; `parameter` is null for an action without a parameter type.
using ActionBody = std::function<void(GVariant* parameter)>;

// A new enabled action `name` whose parameter has `parameter_type` (null: none).
[[nodiscard]] GObjectPtr<GSimpleAction> make_action(const char* name, ActionBody body,
                                                    const GVariantType* parameter_type = nullptr);

// A new enabled action `name` without a parameter whose state starts as `state` (floating: the
// action takes it). Activating it changes no state by itself: the body sets the state it finds.
[[nodiscard]] GObjectPtr<GSimpleAction> make_stateful_action(const char* name, GVariant* state,
                                                             ActionBody body);

// Makes the action and adds it to `map` (an application or window), replacing one of the same
// name.
void add_action(GActionMap* map, const char* name, ActionBody body,
                const GVariantType* parameter_type = nullptr);

}  // namespace lrk::gtk
