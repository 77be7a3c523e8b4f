#pragma once
// One process per user: the first start holds a per-user lock and listens on a local socket; a
// second start hands its command line to the first over that socket and exits.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace n6::host::linux_platform {

class SingleInstance {
 public:
  using Activate = std::function<void(std::vector<std::string> arguments)>;

  // Takes the lock in `lock_directory`. Returns nullopt when another instance holds it and took
  // the hand-over (the caller then exits); throws std::runtime_error when the holder did not answer.
  static std::optional<SingleInstance> acquire(const std::string& lock_directory,
                                               const std::vector<std::string>& arguments);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  // Serves hand-overs on the GLib main loop; `activate` runs on the main thread.
  void serve(Activate activate);
  // Gives up the lock and the socket (before a restart starts the new process).
  void release();

 private:
  SingleInstance(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_id_ = 0;
  Activate activate_;
};

// Abstract-namespace socket name for a lock directory of the current user.
std::string instance_socket_name(const std::string& lock_directory);

}  // namespace n6::host::linux_platform
