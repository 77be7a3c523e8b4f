/*
 * Keeps the runtime's thread pool behind a mutex and creates it with kThreads threads on the first
 * pool() or post() call. shutdown joins the pool if one was ever created, and the destructor calls
 * shutdown.
 */
#include "async_runtime.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <optional>

namespace n6::host {

struct AsyncRuntime::Impl {
  std::mutex mutex;
  std::optional<boost::asio::thread_pool> pool;
};

AsyncRuntime::AsyncRuntime() : impl_(std::make_unique<Impl>()) {}

AsyncRuntime::~AsyncRuntime() {
  shutdown();
}

boost::asio::thread_pool& AsyncRuntime::pool() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->pool) impl_->pool.emplace(kThreads);
  return *impl_->pool;
}

void AsyncRuntime::post(std::function<void()> work) {
  boost::asio::post(pool(), std::move(work));
}

void AsyncRuntime::shutdown() {
  boost::asio::thread_pool* running = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    // Only the pointer is taken under the lock. If nothing ever started the pool, there is nothing
    // to join.
    if (impl_->pool) running = &*impl_->pool;
  }
  // Without the lock: the work being waited for may still post more.
  if (running) running->join();
}

}  // namespace n6::host
