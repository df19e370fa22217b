/*
 * Checks that a handler can be connected: the instance must be a GType instance, the signal must
 * exist on its type, and the signal's argument count and result must match the handler's. Any
 * mismatch writes one "[callback]" line and returns false.
 */
#include "gtk/shell/callback.h"

#include <cstdio>

namespace lrk::gtk::callback_detail {

bool signal_fits(gpointer instance, const char* signal, std::size_t handler_args,
                 bool handler_returns_value) {
  if (!G_TYPE_CHECK_INSTANCE(instance)) {
    std::fprintf(stderr, "[callback] cannot connect '%s': no instance\n", signal);
    return false;
  }
  guint id = 0;
  GQuark detail = 0;
  const GType type = G_TYPE_FROM_INSTANCE(instance);
  if (!g_signal_parse_name(signal, type, &id, &detail, TRUE)) {
    std::fprintf(stderr, "[callback] %s has no signal '%s'\n", g_type_name(type), signal);
    return false;
  }
  GSignalQuery query{};
  g_signal_query(id, &query);
  // The static-scope flag is masked off so that a flagged return type still compares correctly
  // with G_TYPE_NONE.
  const bool returns_value = (query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) != G_TYPE_NONE;
  // n_params leaves out the instance, so a signal with 2 parameters needs a handler of 3
  // arguments.
  if (query.n_params + 1 != handler_args || returns_value != handler_returns_value) {
    std::fprintf(stderr,
                 "[callback] a handler of '%s' takes %zu arguments and %s; the signal passes %u "
                 "and %s\n",
                 signal, handler_args, handler_returns_value ? "returns a value" : "returns none",
                 query.n_params + 1, returns_value ? "expects a value" : "expects none");
    return false;
  }
  return true;
}

}  // namespace lrk::gtk::callback_detail
