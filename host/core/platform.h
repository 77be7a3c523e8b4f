#pragma once
// What the operating system gives the host, behind one interface. platform/linux implements it;
// a Windows layer can be added beside it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace n6::host {

using Bytes = std::vector<std::uint8_t>;

// Failure codes of the protect layer (the names of the Windows data-protection calls they stand for).
inline constexpr std::string_view kProtectFailed = "DPAPI_PROTECT_FAILED";
inline constexpr std::string_view kUnprotectFailed = "DPAPI_UNPROTECT_FAILED";
// Unprotect could not even try, for a reason that may pass (no key at hand, no machine id): the
// protected bytes may still open later and must not be thrown away.
inline constexpr std::string_view kUnprotectUnavailable = "DPAPI_UNPROTECT_UNAVAILABLE";

struct DiskSpace {
  std::uint64_t available_bytes = 0;  // what the current user may still write (quota-aware)
  std::uint64_t total_bytes = 0;      // size of the volume as the user sees it
};

class Platform {
 public:
  virtual ~Platform() = default;
  // The per-user local application-data folder; nullopt when it cannot be resolved.
  virtual std::optional<std::filesystem::path> user_data_folder() const = 0;
  virtual Result<DiskSpace> disk_space(const std::filesystem::path& directory) const = 0;
  // Encrypts bytes for the current user on this machine; only unprotect() by the same user on the
  // same machine opens them. A platform without such a facility refuses, and no session is stored.
  // unprotect fails with kUnprotectFailed only when the bytes really do not open (damaged, or sealed
  // for another user or machine), with kUnprotectUnavailable when it could not try.
  virtual Result<Bytes> protect(std::span<const std::uint8_t>) const {
    return Failure{std::string(kProtectFailed)};
  }
  virtual Result<Bytes> unprotect(std::span<const std::uint8_t>) const {
    return Failure{std::string(kUnprotectFailed)};
  }
};

}  // namespace n6::host
