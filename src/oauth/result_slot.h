#pragma once
// The answer of one sign-in, handed over once. The slot is shared by everything that may answer
// (the main-thread step and the session's completion); the page's call holds only the receiver.
// The first delivery wins and later ones are dropped; a slot that goes away without any delivery
// answers "sign-in ended before the browser returned", so a call never waits forever. Any thread.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace lrk::oauth {

// The callback URL as delivered, nullopt when the user cancelled, or a failure message.
using SignInResult = Result<std::optional<std::string>>;
using SignInReceiver = std::function<void(SignInResult)>;

inline constexpr std::string_view kEndedBeforeReturn = "sign-in ended before the browser returned";

class ResultSlot {
 public:
  explicit ResultSlot(SignInReceiver receiver) : receiver_(std::move(receiver)) {}
  ~ResultSlot() { deliver(fail(std::string(kEndedBeforeReturn))); }
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;

  void deliver(SignInResult result) {
    SignInReceiver receiver;
    {
      std::lock_guard lock(mutex_);
      receiver = std::exchange(receiver_, nullptr);
    }
    if (receiver) receiver(std::move(result));
  }

 private:
  std::mutex mutex_;
  SignInReceiver receiver_;
};

}  // namespace lrk::oauth
