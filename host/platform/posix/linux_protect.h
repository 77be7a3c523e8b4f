#pragma once
// Protect/unprotect for the current user on this machine: AES-256-GCM with a key derived (HKDF-SHA256)
// from a random per-user key file and the machine id. The key file lives outside the application
// data directory, so a protected file copied to another user or another machine does not open.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform.h"

namespace n6::host::linux_platform {

using MachineIdSource = std::function<std::optional<std::string>()>;

// The first readable, non-empty machine id among the files (trimmed).
std::optional<std::string> read_machine_id(const std::vector<std::filesystem::path>& candidates);
// /etc/machine-id, falling back to /var/lib/dbus/machine-id.
std::optional<std::string> system_machine_id();

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config, else nullopt.
std::optional<std::filesystem::path> xdg_config_home(const std::function<const char*(const char*)>& getenv);
// The per-user folder that holds the protect key: <config home>/com.n6.dental.desktop.
std::optional<std::filesystem::path> default_protect_key_folder();

inline constexpr std::string_view kProtectKeyFileName = "session-protect.key";

class LinuxProtector {
 public:
  // `key_folder` nullopt: no per-user folder is known and both directions fail.
  LinuxProtector(std::optional<std::filesystem::path> key_folder, MachineIdSource machine_id);

  // Creates the key folder (0700) and key file (0600) on first use.
  Result<Bytes> protect(std::span<const std::uint8_t> plain) const;
  // Never creates a key: without one nothing can be opened.
  Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) const;

 private:
  std::optional<std::filesystem::path> key_folder_;
  MachineIdSource machine_id_;
};

}  // namespace n6::host::linux_platform
