// The connection caps without a server: what a slot takes, and that it is given back once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <list>
#include <optional>
#include <utility>

#include "server/connection_limits.hpp"

namespace n6::service::server {
namespace {

TEST(ConnectionLimits, RefusesOverEitherCapUntilASlotIsGivenBack) {
  ConnectionLimits limits(3, 2);
  std::list<ConnectionSlot> held;  // slots cannot be assigned, so no vector
  held.emplace_back(limits.open("10.0.0.1"));
  held.emplace_back(limits.open("10.0.0.1"));
  for (const auto& slot : held) EXPECT_TRUE(slot);
  EXPECT_FALSE(limits.open("10.0.0.1")) << "per-address cap";
  held.emplace_back(limits.open("10.0.0.2"));
  EXPECT_TRUE(held.back());
  EXPECT_FALSE(limits.open("10.0.0.3")) << "overall cap";

  // One of 10.0.0.1's connections ends: its slot comes back under both caps (the refusals above
  // took none), and then both are full again.
  held.erase(held.begin());
  held.emplace_back(limits.open("10.0.0.1"));
  EXPECT_TRUE(held.back());
  EXPECT_FALSE(limits.open("10.0.0.3"));
}

TEST(ConnectionLimits, AMovedSlotIsGivenBackOnceByItsLastHolder) {
  ConnectionLimits limits(2, 2);
  std::optional<ConnectionSlot> first(limits.open("10.0.0.1"));
  ASSERT_TRUE(*first);
  std::optional<ConnectionSlot> moved(std::move(*first));  // as on a WebSocket upgrade
  EXPECT_FALSE(*first);
  EXPECT_TRUE(*moved);

  first.reset();  // the HTTP session ends: the slot is not given back yet
  auto second = limits.open("10.0.0.2");
  ASSERT_TRUE(second);
  EXPECT_FALSE(limits.open("10.0.0.3"));

  moved.reset();  // the WebSocket session ends: given back once, so exactly one slot is free
  auto third = limits.open("10.0.0.3");
  EXPECT_TRUE(third);
  EXPECT_FALSE(limits.open("10.0.0.4"));
}

// The overall cap is lowered to what the descriptor limit leaves: 128 kept back, or half of a
// limit too small for that.
TEST(ConnectionLimits, DescriptorRoomKeepsDescriptorsBack) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  struct Case {
    rlim_t soft;
    std::size_t room;
  };
  for (const auto& c : {Case{1000, 872}, Case{257, 129}, Case{256, 128}, Case{100, 50}}) {
    if (original.rlim_max != RLIM_INFINITY && c.soft > original.rlim_max) continue;
    rlimit lowered = original;
    lowered.rlim_cur = c.soft;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(descriptor_room(), c.room) << "soft limit " << c.soft;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

// A service started with a low soft limit takes what the hard limit allows before it sizes its
// connection cap.
TEST(ConnectionLimits, RaisingTheDescriptorLimitTakesTheHardLimit) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max == RLIM_INFINITY || original.rlim_max <= 256) GTEST_SKIP() << "no room to lower";
  rlimit lowered = original;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  EXPECT_EQ(raise_descriptor_limit(), static_cast<std::uint64_t>(original.rlim_max));
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, original.rlim_max);
  EXPECT_GT(descriptor_room(), 128u);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

}  // namespace
}  // namespace n6::service::server
