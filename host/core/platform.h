#pragma once
// What the operating system gives the host, behind one interface. platform/linux implements it;
// a Windows layer can be added beside it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "result.h"

namespace n6::host {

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
};

}  // namespace n6::host
