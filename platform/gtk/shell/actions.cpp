/*
 * Creates GSimpleActions and wires each activation to its ActionBody: both factories enable the
 * action and connect the body to its activate signal through connect(), and add_action also
 * inserts the new action into a map.
 */
#include "gtk/shell/actions.h"

#include <utility>

#include "gtk/shell/callback.h"

namespace lrk::gtk {

namespace {

void connect_body(GSimpleAction* action, ActionBody body) {
  g_simple_action_set_enabled(action, TRUE);
  // The action's name lives as long as the action, and so does the handler.
  connect(action, "activate", {"[action]", g_action_get_name(G_ACTION(action))},
          [body = std::move(body)](GSimpleAction*, GVariant* parameter) { body(parameter); });
}

}  // namespace

GObjectPtr<GSimpleAction> make_action(const char* name, ActionBody body,
                                      const GVariantType* parameter_type) {
  auto action = adopt(g_simple_action_new(name, parameter_type));
  connect_body(action.get(), std::move(body));
  return action;
}

GObjectPtr<GSimpleAction> make_stateful_action(const char* name, GVariant* state, ActionBody body) {
  auto action = adopt(g_simple_action_new_stateful(name, nullptr, state));
  connect_body(action.get(), std::move(body));
  return action;
}

void add_action(GActionMap* map, const char* name, ActionBody body,
                const GVariantType* parameter_type) {
  auto action = make_action(name, std::move(body), parameter_type);
  // The map takes its own reference; the local pointer releases its reference at scope end,
  // leaving the map as owner.
  g_action_map_add_action(map, G_ACTION(action.get()));
}

}  // namespace lrk::gtk
