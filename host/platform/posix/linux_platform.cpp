/*
 * Finds the per-user data folder from the XDG environment variables and reports free and total
 * disk space through statvfs. Seal and open calls go straight to the protector held by the class.
 * xdg_data_home takes its environment lookup as a parameter so a test can pass a fake, while
 * user_data_folder passes std::getenv.
 */
#include "linux_platform.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace n6::host::linux_platform {

std::optional<std::filesystem::path> xdg_data_home(const Getenv& getenv) {
  // Only an absolute value is accepted; an empty or relative XDG_DATA_HOME falls through to HOME.
  if (const char* data_home = getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/') {
    return std::filesystem::path(data_home);
  }
  if (const char* home = getenv("HOME"); home && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> LinuxPlatform::user_data_folder() const {
  return xdg_data_home([](const char* name) { return std::getenv(name); });
}

Result<DiskSpace> LinuxPlatform::disk_space(const std::filesystem::path& directory) const {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) return Failure{std::system_category().message(errno)};
  // The block counts are in units of f_frsize, and f_bsize stands in when that reads 0. For
  // example, f_bavail 1000 with f_frsize 4096 gives 4,096,000 free bytes.
  const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  // f_bavail: blocks free for unprivileged users (root's reserve excluded).
  return DiskSpace{static_cast<std::uint64_t>(info.f_bavail) * unit,
                   static_cast<std::uint64_t>(info.f_blocks) * unit};
}

}  // namespace n6::host::linux_platform
