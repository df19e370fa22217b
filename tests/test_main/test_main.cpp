// Runs the program's tests, each in a program state of its own: what one test leaves behind (a
// window, a listener, a timer) ends with it and the next one starts clean.
#include <gtest/gtest.h>

#include <memory>

#include "core/program_state.h"

namespace {

class StatePerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override {
    state_ = std::make_unique<lrk::ProgramState>();
  }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override { state_.reset(); }

  std::unique_ptr<lrk::ProgramState> state_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A death test's child runs one test with the listeners silenced: it makes its state here.
  std::unique_ptr<lrk::ProgramState> death_test_child;
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
    death_test_child = std::make_unique<lrk::ProgramState>();
  } else {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StatePerTest);
  }
  return RUN_ALL_TESTS();
}
