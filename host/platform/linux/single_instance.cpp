/*
 * Keeps one process per user and lock directory. acquire takes an exclusive flock on
 * instance.lock; a start that finds it held connects to an abstract-namespace Unix socket, sends
 * its arguments each ended by a NUL byte, and waits for "ok". The holder binds that socket, and
 * serve watches it on the GLib main loop, reading each same-user client's arguments,
 * acknowledging, then passing them to the activate callback. release, also run by the destructor,
 * drops the watch, the socket and the lock.
 */
#include "single_instance.h"

#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

namespace n6::host::linux_platform {
namespace {

// How long a second start keeps retrying the hand-over before giving up.
constexpr auto kHandOverWait = std::chrono::seconds(5);

socklen_t fill_address(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Abstract namespace: sun_path starts with a NUL byte; the name follows.
  const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  // Names longer than the room after the leading NUL byte are truncated to fit.
  std::memcpy(address.sun_path + 1, name.data(), length);
  // Only the used bytes are counted, because abstract names are not NUL-terminated and trailing
  // zeros would become part of the name; a 30-byte name gives offsetof(sun_path) + 31.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // SO_PEERCRED gives the uid of the process at the other end; a failed getsockopt counts as a
  // different user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

void set_timeouts(int fd, int seconds) {
  timeval timeout{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool write_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Any error other than EINTR, or a send of zero bytes, ends the write as failed.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string read_all(int fd, size_t limit) {
  std::string data;
  char buffer[4096];
  // The limit is checked before each read, so the result can exceed it by up to one 4096-byte
  // buffer; reading stops at end of stream, an error or a timeout.
  while (data.size() < limit) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// Sends the command line to the running instance; true once it acknowledged.
bool hand_over(const std::string& name, const std::vector<std::string>& arguments) {
  const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    const socklen_t length = fill_address(name, address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && peer_is_same_user(fd)) {
      set_timeouts(fd, 5);
      std::string message;
      // Each argument is ended by a NUL, so empty arguments survive and split_arguments can
      // rebuild the list.
      for (const auto& argument : arguments) message.append(argument).push_back('\0');
      // Shutting down the write side gives the listener end of stream, which ends its read_all;
      // only an exact "ok" counts as acknowledged.
      const bool acknowledged =
          write_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0 && read_all(fd, 16) == "ok";
      ::close(fd);
      if (acknowledged) return true;
    } else {
      ::close(fd);
    }
    // The first instance holds the lock but may not listen yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Text after the last NUL is dropped; "a\0\0b" yields "a" and "" only.
std::vector<std::string> split_arguments(const std::string& data) {
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\0') {
      arguments.emplace_back(data.substr(start, i - start));
      start = i + 1;
    }
  }
  return arguments;
}

}  // namespace

std::string instance_socket_name(const std::string& lock_directory) {
  // The directory is per user; the uid keeps two users with the same path apart.
  const std::hash<std::string> hash;
  return "n6-dental-desktop-" + std::to_string(::getuid()) + "-" + std::to_string(hash(lock_directory));
}

std::optional<SingleInstance> SingleInstance::acquire(const std::string& lock_directory,
                                                      const std::vector<std::string>& arguments) {
  std::error_code ignored;
  // Errors are ignored here; a directory that cannot be made shows up as open failing below.
  std::filesystem::create_directories(lock_directory, ignored);
  const std::string lock_path = (std::filesystem::path(lock_directory) / "instance.lock").string();
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const std::string name = instance_socket_name(lock_directory);
  // Only a lock held elsewhere leads to the hand-over; when open fails, this start goes on as the
  // first instance without a lock.
  if (lock_fd >= 0 && ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (!hand_over(name, arguments))
      throw std::runtime_error("N6 Dental is already running and did not answer");
    return std::nullopt;
  }
  // Non-blocking, so accept4 in the watch callback never stalls the main loop.
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  const socklen_t length = fill_address(name, address);
  // When bind or listen fails the instance keeps its lock but serves no hand-overs, since serve
  // ignores a listen fd of -1.
  if (listen_fd >= 0 && (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                         ::listen(listen_fd, 8) != 0)) {
    ::close(listen_fd);
    return SingleInstance(lock_fd, -1);
  }
  return SingleInstance(lock_fd, listen_fd);
}

// The moved-from object is left with -1 and 0, so its destructor releases nothing.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      watch_id_(std::exchange(other.watch_id_, 0)),
      activate_(std::move(other.activate_)) {}

SingleInstance::~SingleInstance() {
  release();
}

// Safe to call twice: each handle is reset after it is closed, and the destructor calls it again.
void SingleInstance::release() {
  if (watch_id_ != 0) g_source_remove(watch_id_);
  watch_id_ = 0;
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
  listen_fd_ = lock_fd_ = -1;
}

// The watch keeps a raw pointer to this object, so serve must be called on the object at its final
// address and release must run before it goes away.
void SingleInstance::serve(Activate activate) {
  if (listen_fd_ < 0) return;
  activate_ = std::move(activate);
  watch_id_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        // A wakeup with no pending client yields an error here; the watch simply waits for the
        // next one.
        if (client < 0) return G_SOURCE_CONTINUE;
        if (!peer_is_same_user(client)) {
          ::close(client);
          return G_SOURCE_CONTINUE;
        }
        // Two-second timeouts keep a silent client from holding up the main loop for long.
        set_timeouts(client, 2);
        const auto arguments = split_arguments(read_all(client, 64 * 1024));
        // The acknowledgement goes out before activate runs, so the second start can exit without
        // waiting for that work.
        write_all(client, "ok");
        ::close(client);
        if (self->activate_) self->activate_(arguments);
        return G_SOURCE_CONTINUE;
      },
      this);
}

}  // namespace n6::host::linux_platform
