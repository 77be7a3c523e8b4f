// The workers' queue over real HTTP: liveness is answered while every worker is busy, and a
// request that waited for a worker longer than the cap is refused with 503 SERVICE_BUSY and
// Retry-After. Workers are held on a gate the test opens, so nothing depends on timing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/test_service.hpp"

namespace n6::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHeldPath = "/api/v1/business-templates";

// Holds every worker that takes up a request for kHeldPath until opened.
class Gate {
 public:
  void hold(std::string_view path) {
    if (path != kHeldPath) return;
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Waits until `count` workers are held (false when they were not within the bound).
  bool wait_for_held(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return held_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool open_ = false;
};

// Opens the gate before the service stops (declared after it, so destroyed first).
struct OpenOnExit {
  Gate& gate;
  ~OpenOnExit() { gate.open(); }
};

TestServiceOptions held_workers(Gate& gate, std::size_t workers, std::chrono::milliseconds cap) {
  TestServiceOptions options;
  options.tweak_server = [&gate, workers, cap](ServerOptions& server) {
    server.worker_threads = workers;
    server.max_queue_wait = cap;
    server.on_worker_start = [&gate](std::string_view path) { gate.hold(path); };
  };
  return options;
}

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// Waits until the server counts `count` requests waiting for a worker.
bool wait_for_waiting(Server& server, std::size_t count) {
  const auto bound = std::chrono::steady_clock::now() + 20s;
  while (server.waiting_requests() != count) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerQueue, LivenessIsAnsweredWhileEveryWorkerIsBusy) {
  Gate gate;
  TestService svc(held_workers(gate, 2, 60s));
  OpenOnExit opener{gate};

  HttpConnection first(svc.endpoint()), second(svc.endpoint()), queued(svc.endpoint());
  ASSERT_TRUE(first.send(get(kHeldPath)));
  ASSERT_TRUE(second.send(get(kHeldPath)));
  ASSERT_TRUE(gate.wait_for_held(2));
  // Readiness reads the database: it waits for a worker like any other request.
  ASSERT_TRUE(queued.send(get("/api/health/ready")));
  ASSERT_TRUE(wait_for_waiting(svc.server(), 1));

  for (const char* path : {"/api/health/live", "/api/health"}) {
    auto live = svc.call("GET", path);
    EXPECT_EQ(live.status, 200) << path << ": " << live.body;
    EXPECT_EQ(live.json()["status"], "ok") << path;
    EXPECT_TRUE(live.header("x-request-id").has_value()) << path;
  }
  EXPECT_EQ(svc.server().waiting_requests(), 1u);  // the workers were held throughout

  gate.open();
  EXPECT_EQ(first.read_response(20s).status, 200);
  EXPECT_EQ(second.read_response(20s).status, 200);
  auto ready = queued.read_response(20s);
  EXPECT_EQ(ready.status, 200) << ready.body;
  EXPECT_EQ(ready.json()["status"], "ready");
}

TEST(WorkerQueue, ARequestThatWaitedPastTheCapIsToldToComeBack) {
  Gate gate;
  const auto cap = 200ms;
  TestService svc(held_workers(gate, 1, cap));
  OpenOnExit opener{gate};

  HttpConnection holder(svc.endpoint()), late(svc.endpoint());
  ASSERT_TRUE(holder.send(get(kHeldPath)));
  ASSERT_TRUE(gate.wait_for_held(1));
  ASSERT_TRUE(late.send(
      "GET /api/health/ready HTTP/1.1\r\nHost: localhost\r\nX-Request-Id: waited-too-long\r\n\r\n"));
  ASSERT_TRUE(wait_for_waiting(svc.server(), 1));
  // It was queued before this point: past it by more than the cap, it has waited longer.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + cap + 10ms);
  gate.open();

  auto refused = late.read_response(20s);
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.header("retry-after"), "1");
  const auto body = refused.json();
  EXPECT_EQ(body["code"], "SERVICE_BUSY");
  EXPECT_EQ(body["requestId"], "waited-too-long");
  EXPECT_NE(holder.read_response(20s).status, 0);

  // The connection stays usable, and a request that finds a free worker is served.
  auto again = late.request("GET", "/api/health/ready");
  EXPECT_EQ(again.status, 200) << again.body;
}

}  // namespace
}  // namespace n6::test
