// The sliding-window counter and the sign-in throttle.
#include <gtest/gtest.h>

#include "auth/rate_limit.hpp"
#include "auth/sign_in_throttle.hpp"

namespace n6::service {
namespace {

TEST(RateLimiter, SlidingWindow) {
  RateLimiter limiter(3, 1000);
  EXPECT_TRUE(limiter.try_acquire("k", 0));
  EXPECT_TRUE(limiter.try_acquire("k", 10));
  EXPECT_TRUE(limiter.try_acquire("k", 20));
  EXPECT_FALSE(limiter.try_acquire("k", 30));
  EXPECT_TRUE(limiter.blocked("k", 999));
  EXPECT_FALSE(limiter.blocked("k", 1001));
  EXPECT_TRUE(limiter.try_acquire("other", 30));
  EXPECT_GE(limiter.retry_after_seconds("k", 30), 1);
}

TEST(SignInThrottle, WrongPasswordsFromOneAddressDoNotLockTheOwnerOutOfAnother) {
  ServiceOptions o;
  o.account_address_failure_limit = 5;
  o.account_failure_ceiling = 8;
  o.address_failure_limit = 100;
  auth::SignInThrottle throttle(o);
  const std::optional<std::string> owner = "owner@clinic.test";
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(throttle.refusal(owner, "10.0.0.1", false, 0)) << i;
    throttle.failed(owner, "10.0.0.1", false, 0);
  }
  EXPECT_TRUE(throttle.refusal(owner, "10.0.0.1", false, 0));
  EXPECT_FALSE(throttle.refusal(owner, "10.0.0.2", false, 0));
  // Guessing from many addresses reaches the account's ceiling: the addresses that failed wait,
  // an address that made no failure does not.
  for (int i = 2; i <= 4; ++i) throttle.failed(owner, "10.0.0." + std::to_string(i), false, 0);
  EXPECT_TRUE(throttle.refusal(owner, "10.0.0.2", false, 0));
  EXPECT_FALSE(throttle.refusal(owner, "10.0.0.9", false, 0));
  // Another account is untouched, and the window passes.
  EXPECT_FALSE(throttle.refusal(std::string("other@clinic.test"), "10.0.0.2", false, 0));
  EXPECT_FALSE(throttle.refusal(owner, "10.0.0.1", false, o.failure_window_ms + 1));
}

TEST(SignInThrottle, CodeFailuresPerAddressAndAnOverallCeilingThatSparesCleanAddresses) {
  ServiceOptions o;
  o.code_address_limit = 3;
  o.code_failure_ceiling = 5;
  o.address_failure_limit = 100;
  auth::SignInThrottle throttle(o);
  for (int i = 0; i < 3; ++i) throttle.failed(std::nullopt, "10.0.1.1", true, 0);
  EXPECT_TRUE(throttle.refusal(std::nullopt, "10.0.1.1", true, 0));
  EXPECT_FALSE(throttle.refusal(std::nullopt, "10.0.1.2", true, 0));
  // Five failures overall: addresses that failed wait; real employees elsewhere sign in.
  throttle.failed(std::nullopt, "10.0.1.2", true, 0);
  throttle.failed(std::nullopt, "10.0.1.3", true, 0);
  EXPECT_TRUE(throttle.refusal(std::nullopt, "10.0.1.2", true, 0));
  EXPECT_FALSE(throttle.refusal(std::nullopt, "10.0.1.4", true, 0));
  EXPECT_FALSE(throttle.refusal(std::nullopt, "10.0.1.2", true, o.code_window_ms + 1));
}

}  // namespace
}  // namespace n6::service
