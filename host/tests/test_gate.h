#pragma once
// A one-time gate between test threads.
#include <future>
#include <mutex>

namespace n6::host::testing {

// Opened once from any thread; waiting threads then continue.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    if (!opened_) promise_.set_value();
    opened_ = true;
  }
  void wait() const { future_.wait(); }

 private:
  std::mutex mutex_;
  bool opened_ = false;
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

}  // namespace n6::host::testing
