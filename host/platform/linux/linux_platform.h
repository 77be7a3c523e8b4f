#pragma once
// The Linux platform layer: XDG folders and statvfs.
#include <functional>
#include <string>

#include "platform.h"

namespace n6::host::linux_platform {

// Environment lookup, replaceable in tests.
using Getenv = std::function<const char*(const char*)>;

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else nullopt.
std::optional<std::filesystem::path> xdg_data_home(const Getenv& getenv);

class LinuxPlatform : public Platform {
 public:
  std::optional<std::filesystem::path> user_data_folder() const override;
  Result<DiskSpace> disk_space(const std::filesystem::path& directory) const override;
};

}  // namespace n6::host::linux_platform
