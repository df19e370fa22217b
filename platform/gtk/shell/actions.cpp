#include "gtk/shell/actions.h"

#include <string>
#include <utility>

#include "core/guarded.h"

namespace lrk::gtk {

namespace {

struct Activation {
  std::string name;
  ActionBody body;
};

void on_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
  const auto* activation = static_cast<const Activation*>(data);
  guarded("[action]", activation->name.c_str(), [&] { activation->body(parameter); });
}

void free_activation(gpointer data, GClosure*) {
  delete static_cast<Activation*>(data);
}

void connect_body(GSimpleAction* action, const char* name, ActionBody body) {
  g_simple_action_set_enabled(action, TRUE);
  g_signal_connect_data(action, "activate", G_CALLBACK(on_activate),
                        new Activation{name, std::move(body)}, free_activation, GConnectFlags{});
}

}  // namespace

GObjectPtr<GSimpleAction> make_action(const char* name, ActionBody body,
                                      const GVariantType* parameter_type) {
  auto action = adopt(g_simple_action_new(name, parameter_type));
  connect_body(action.get(), name, std::move(body));
  return action;
}

GObjectPtr<GSimpleAction> make_stateful_action(const char* name, GVariant* state, ActionBody body) {
  auto action = adopt(g_simple_action_new_stateful(name, nullptr, state));
  connect_body(action.get(), name, std::move(body));
  return action;
}

void add_action(GActionMap* map, const char* name, ActionBody body,
                const GVariantType* parameter_type) {
  auto action = make_action(name, std::move(body), parameter_type);
  g_action_map_add_action(map, G_ACTION(action.get()));
}

}  // namespace lrk::gtk
