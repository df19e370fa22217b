/*
 * Tests program_state<T>(), which gives one instance of each type T for the live ProgramState,
 * makes it on first request, and requires a ProgramState to exist first. When that ProgramState
 * ends, its states end in reverse order of making. The helper types push a name into ended from
 * their destructors, so the tests can compare ending orders.
 */
#include "core/program_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lrk {
namespace {

// Shared by all tests here, so each test that reads it clears it first.
std::vector<std::string> ended;

struct Counter {
  int value = 0;
};
struct First {
  ~First() { ended.emplace_back("first"); }
};
struct Second {
  // Making it asks for another state, which is therefore made first.
  Second() { (void)program_state<First>(); }
  ~Second() { ended.emplace_back("second"); }
};
struct Late {
  ~Late() { ended.emplace_back("late"); }
};
struct AsksWhileEnding {
  // Asks for a state that has ended already (it was made after this one).
  ~AsksWhileEnding() {
    (void)program_state<Late>();
    ended.emplace_back("asks");
  }
};

TEST(ProgramState, MakesEachStateOnceAndEndsThemInReverseOrder) {
  ended.clear();
  {
    ProgramState state;
    program_state<Counter>().value = 3;
    EXPECT_EQ(program_state<Counter>().value, 3);
    (void)program_state<Second>();
    EXPECT_TRUE(ended.empty());
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"second", "first"}));
}

TEST(ProgramState, ANewOneStartsClean) {
  {
    ProgramState state;
    program_state<Counter>().value = 7;
  }
  ProgramState state;
  EXPECT_EQ(program_state<Counter>().value, 0);
}

TEST(ProgramState, AStateAskedForWhileEndingIsMadeAfreshAndEnds) {
  ended.clear();
  {
    ProgramState state;
    (void)program_state<AsksWhileEnding>();
    (void)program_state<Late>();
  }
  // Late ends first. AsksWhileEnding's destructor then makes a new Late and pushes "asks", and
  // that new Late ends last.
  EXPECT_EQ(ended, (std::vector<std::string>{"late", "asks", "late"}));
}

TEST(ProgramState, ThreadsShareOneState) {
  ProgramState state;
  std::vector<Counter*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so seen needs no lock.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &program_state<Counter>(); });
  for (auto& thread : threads) thread.join();
  for (Counter* counter : seen) EXPECT_EQ(counter, &program_state<Counter>());
}

TEST(ProgramStateDeathTest, AskingWithoutOneStopsWithALine) {
  // No ProgramState exists in this test.
  EXPECT_DEATH((void)program_state<Counter>(), "asked for its state before one was made");
}

}  // namespace
}  // namespace lrk
