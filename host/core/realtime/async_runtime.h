#pragma once
// The host's asynchronous runtime: a small Asio thread pool, started on first use. Realtime
// connections run on it (each on its own strand), and so does session work that must not hold
// the HTTP client's transfer thread (file saves, clearing a rejected session, large bodies).
#include <functional>
#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace n6::host {

class AsyncRuntime {
 public:
  static constexpr int kThreads = 2;

  AsyncRuntime();
  ~AsyncRuntime();  // shuts down
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // The pool, started on first use.
  boost::asio::thread_pool& pool();
  void post(std::function<void()> work);
  // Waits until the queued work and running connections have finished; stop connections first.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace n6::host
