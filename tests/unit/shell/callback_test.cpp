// The one way C code calls back into larkfold: a throwing body ends in one line and the
// handler's fallback, what a handler captures goes when GLib lets go of it, and a handler whose
// arguments do not fit its signal is not connected. A queued source goes with its owner.
#include "gtk/shell/callback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/source_id.h"

namespace lrk::gtk {
namespace {

// Runs the default main context until `done` holds.
template <class Done>
void iterate_until(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(Callback, ASignalHandlerRunsWithItsArgumentsAndItsStateGoesWithTheInstance) {
  auto cancellable = adopt(g_cancellable_new());
  auto seen = std::make_shared<GCancellable*>(nullptr);
  const gulong id = connect(cancellable.get(), "cancelled", {"[test]", "a cancellation"},
                            [seen](GCancellable* instance) { *seen = instance; });
  ASSERT_NE(id, 0UL);
  EXPECT_EQ(seen.use_count(), 2);
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(*seen, cancellable.get());
  cancellable.reset();
  EXPECT_EQ(seen.use_count(), 1);
}

TEST(Callback, DisconnectingAHandlerFreesWhatItCaptured) {
  auto cancellable = adopt(g_cancellable_new());
  auto state = std::make_shared<int>(0);
  const gulong id = connect(cancellable.get(), "cancelled", {"[test]", "a cancellation"},
                            [state](GCancellable*) { ++*state; });
  g_signal_handler_disconnect(cancellable.get(), id);
  EXPECT_EQ(state.use_count(), 1);
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(*state, 0);
}

// A throwing body: one line on standard error, and the signal gets the fallback.
TEST(Callback, AThrowingHandlerWritesOneLineAndAnswersItsFallback) {
  auto app = adopt(g_application_new("org.larkfold.CallbackTest", G_APPLICATION_NON_UNIQUE));
  struct Case {
    const char* name;
    gint expected;
    bool with_value_fallback;
  };
  for (const Case& c : {Case{"default", 0, false}, Case{"value", 7, true}}) {
    SCOPED_TRACE(c.name);
    const auto body = [](GApplication*, GVariantDict*) -> gint {
      throw std::runtime_error("no options today");
    };
    const gulong id = c.with_value_fallback
                          ? connect(G_APPLICATION(app.get()), "handle-local-options",
                                    {"[test]", "reading options"}, body, 7)
                          : connect(G_APPLICATION(app.get()), "handle-local-options",
                                    {"[test]", "reading options"}, body);
    ASSERT_NE(id, 0UL);
    GVariantDict* dict = g_variant_dict_new(nullptr);
    gint result = -1;
    testing::internal::CaptureStderr();
    g_signal_emit_by_name(app.get(), "handle-local-options", dict, &result);
    const std::string err = testing::internal::GetCapturedStderr();
    g_variant_dict_unref(dict);
    g_signal_handler_disconnect(app.get(), id);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(err, "[test] reading options failed: no options today\n");
  }
}

TEST(Callback, AFallbackCallableAnswersWithTheHandlersArguments) {
  auto app = adopt(g_application_new("org.larkfold.CallbackTest", G_APPLICATION_NON_UNIQUE));
  GVariantDict* seen = nullptr;
  connect(
      G_APPLICATION(app.get()), "handle-local-options", {"[test]", "reading options"},
      [](GApplication*, GVariantDict*) -> gint { throw 1; },
      [&seen](GApplication*, GVariantDict* dict) noexcept {
        seen = dict;
        return 3;
      });
  GVariantDict* dict = g_variant_dict_new(nullptr);
  gint result = -1;
  testing::internal::CaptureStderr();
  g_signal_emit_by_name(app.get(), "handle-local-options", dict, &result);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[test] reading options failed\n");
  EXPECT_EQ(result, 3);
  EXPECT_EQ(seen, dict);
  g_variant_dict_unref(dict);
}

// The C side cannot check a handler's arguments: the connection does, and refuses.
TEST(Callback, AHandlerThatDoesNotFitItsSignalIsNotConnected) {
  auto cancellable = adopt(g_cancellable_new());
  testing::internal::CaptureStderr();
  const gulong too_many =
      connect(cancellable.get(), "cancelled", {"[test]", "x"}, [](GCancellable*, gint) {});
  const gulong returns = connect(cancellable.get(), "cancelled", {"[test]", "x"},
                                 [](GCancellable*) -> gboolean { return TRUE; });
  const gulong unknown =
      connect(cancellable.get(), "no-such-signal", {"[test]", "x"}, [](GCancellable*) {});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(too_many, 0UL);
  EXPECT_EQ(returns, 0UL);
  EXPECT_EQ(unknown, 0UL);
  EXPECT_NE(err.find("[callback] a handler of 'cancelled' takes 2 arguments and returns none; the "
                     "signal passes 1 and expects none\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[callback] a handler of 'cancelled' takes 1 arguments and returns a value"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[callback] GCancellable has no signal 'no-such-signal'\n"), std::string::npos)
      << err;
}

TEST(Callback, AOnceCallbackFreesItselfAfterItsCall) {
  auto state = std::make_shared<int>(0);
  auto once = callback_once({"[test]", "a reply"}, [state](gint value) { *state = value; });
  EXPECT_EQ(once.release, nullptr);
  EXPECT_EQ(state.use_count(), 2);
  once.function(5, once.data);
  EXPECT_EQ(*state, 5);
  EXPECT_EQ(state.use_count(), 1);
}

TEST(Callback, IdleAndTimedBodiesRunOnTheLoopGuarded) {
  int idle_runs = 0;
  bool timed = false;
  on_idle({"[test]", "an idle"}, [&idle_runs] { ++idle_runs; });
  testing::internal::CaptureStderr();
  on_idle({"[test]", "a failing idle"}, [] { throw std::runtime_error("gone"); });
  after(std::chrono::milliseconds(1), {"[test]", "a timer"}, [&timed] { timed = true; });
  iterate_until([&] { return idle_runs > 0 && timed; });
  // A later idle proves that the first ran once and was removed.
  bool later = false;
  on_idle({"[test]", "a later idle"}, [&later] { later = true; });
  iterate_until([&] { return later; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[test] a failing idle failed: gone\n");
  EXPECT_EQ(idle_runs, 1);
}

TEST(Callback, ARepeatingIdleRunsUntilItSaysRemove) {
  int runs = 0;
  on_idle({"[test]", "a repeating idle"},
          [&runs]() -> gboolean { return ++runs < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; });
  iterate_until([&] { return runs == 3; });
  bool later = false;
  on_idle({"[test]", "a later idle"}, [&later] { later = true; });
  iterate_until([&] { return later; });
  EXPECT_EQ(runs, 3);
}

// A queued source held by a SourceId: replacing it or ending its owner removes it unrun; one
// that ran and said so is not removed a second time (GLib would complain of an unknown id).
TEST(Callback, ASourceIdRemovesItsSourceUnlessItRan) {
  int stale = 0;
  {
    SourceId held;
    held = on_idle({"[test]", "a replaced idle"}, [&stale] { ++stale; });
    held = on_idle({"[test]", "an idle whose owner ends"}, [&stale] { ++stale; });
  }
  testing::internal::CaptureStderr();
  SourceId once;
  bool ran = false;
  once = on_idle({"[test]", "an idle"}, [&] {
    once.ran();
    ran = true;
  });
  iterate_until([&] { return ran; });
  once.reset();
  bool later = false;
  on_idle({"[test]", "a later idle"}, [&later] { later = true; });
  iterate_until([&] { return later; });
  EXPECT_EQ(stale, 0);
  EXPECT_FALSE(once.held());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace lrk::gtk
