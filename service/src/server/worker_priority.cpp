/*
 * Lowers the nice value of worker threads one at a time. Each posted task lowers its own thread
 * and then waits on a shared latch, so no thread can finish early and take a second task.
 */
#include "server/worker_priority.hpp"

#include <boost/asio/post.hpp>

#include <cerrno>
#include <latch>
#include <memory>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace n6::service::server {

namespace {

void lower_this_thread(int steps) {
#if defined(__linux__)
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority can legitimately return -1, so errno is cleared first to tell a failure apart; on
  // failure the thread keeps its priority.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, current + steps);
#else
  (void)steps;
#endif
}

}  // namespace

void lower_worker_priority(boost::asio::thread_pool& pool, std::size_t threads, int steps) {
  if (steps <= 0 || threads == 0) return;
  auto all_started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
  for (std::size_t i = 0; i < threads; ++i)
    boost::asio::post(pool, [all_started, steps] {
      lower_this_thread(steps);
      all_started->arrive_and_wait();
    });
}

}  // namespace n6::service::server
