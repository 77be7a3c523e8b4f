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

}  // namespace
}  // namespace n6::service
