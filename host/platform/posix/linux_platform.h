#pragma once
// The Linux platform layer: XDG folders, statvfs and the protect layer.
#include <functional>
#include <string>

#include "linux_protect.h"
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
  Result<Bytes> protect(std::span<const std::uint8_t> plain) const override {
    return protector_.protect(plain);
  }
  Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) const override {
    return protector_.unprotect(sealed);
  }

 private:
  LinuxProtector protector_{default_protect_key_folder(), system_machine_id};
};

}  // namespace n6::host::linux_platform
