/*
 * Tests ResultSlot, which passes exactly one sign-in result to its receiver: the first deliver
 * wins, later ones are dropped, and a slot destroyed without any delivery answers with an error
 * instead.
 */
#include "oauth/result_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace lrk::oauth {
namespace {

struct Received {
  std::vector<SignInResult> results;
  // The lambda captures this, so the Received must outlive every slot built with it.
  SignInReceiver receiver() {
    return [this](SignInResult result) { results.push_back(std::move(result)); };
  }
};

TEST(ResultSlot, FirstDeliveryWinsAndLaterOnesAreDropped) {
  Received got;
  {
    ResultSlot slot(got.receiver());
    slot.deliver(std::optional<std::string>("larkfold://auth-callback?code=1"));
    slot.deliver(std::optional<std::string>());
    slot.deliver(fail("the browser could not start sign-in"));
  }
  ASSERT_EQ(got.results.size(), 1U);
  ASSERT_TRUE(got.results[0].has_value());
  EXPECT_EQ(got.results[0]->value(), "larkfold://auth-callback?code=1");
}

// Through a shared_ptr, the failure is answered only when the last owner goes, here holder at the
// closing brace.
TEST(ResultSlot, ASlotDroppedWithoutDeliveryAnswersThatSignInEnded) {
  Received got;
  {
    auto slot = std::make_shared<ResultSlot>(got.receiver());
    auto holder = slot;  // the main-thread step and the completion share it
    slot.reset();
    EXPECT_TRUE(got.results.empty()) << "nothing is answered while a holder remains";
  }
  ASSERT_EQ(got.results.size(), 1U);
  ASSERT_FALSE(got.results[0].has_value());
  EXPECT_EQ(got.results[0].error().text, "sign-in ended before the browser returned");
}

// Four threads race to deliver into one slot, and fifty rounds give the race many chances to
// produce a second answer.
TEST(ResultSlot, ConcurrentDeliveriesAnswerExactlyOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> answers{0};
    {
      ResultSlot slot([&answers](SignInResult) { answers.fetch_add(1); });
      std::vector<std::thread> threads;
      for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&slot] { slot.deliver(std::optional<std::string>()); });
      }
      for (auto& t : threads) t.join();
    }
    EXPECT_EQ(answers.load(), 1);
  }
}

}  // namespace
}  // namespace lrk::oauth
