#pragma once
// The desktop log: "desktop.log" in the logs directory, one line per entry, rotated at 2 MiB with
// three older copies. Every write opens, appends and closes the file under one process-wide lock.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace n6::host {

inline constexpr std::size_t kMaxLogMessageBytes = 2000;
inline constexpr std::uintmax_t kLogRotateBytes = 2'097'152;
inline constexpr int kLogRotatedCopies = 3;
inline constexpr std::string_view kLogTooLong = "log message too long";

struct LogLocation {
  std::filesystem::path directory;
  std::filesystem::path active_file;
};

// Keeps ASCII letters, digits, "-", "." and "_", at most 32 of them.
std::string clean_log_tag(std::string_view tag);

// Replaces the session cookie names with "[redacted]", and a value that follows a name and "="
// (up to ";", white space or the end) as well, so that no session secret reaches the file.
std::string redact_log_message(std::string_view message);

// The whole line for an entry, ending in "\n"; line feeds of the message become spaces.
std::string format_log_line(std::int64_t unix_seconds, std::string_view level, std::string_view category,
                            std::string_view redacted_message);

class DesktopLog {
 public:
  explicit DesktopLog(std::filesystem::path logs_directory);

  Result<Unit> write(std::string_view level, std::string_view category, std::string_view message) const;
  // Creates the logs directory when it is missing.
  Result<LogLocation> location() const;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

}  // namespace n6::host
