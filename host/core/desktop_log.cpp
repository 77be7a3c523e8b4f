/*
 * Writes the desktop log. Each message is stripped of the session cookie names and their values,
 * checked against the size limit, formatted as one line with a Unix timestamp and cleaned tags,
 * and appended to desktop.log. Under the process-wide lock, write creates the directory, rotates
 * the file once it has reached the limit, then opens, appends and closes. Rotation shifts each
 * desktop.N.log up by one and renames desktop.log to desktop.1.log, so the next append starts a
 * fresh file.
 */
#include "desktop_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>

namespace n6::host {
namespace {

namespace fs = std::filesystem;

// One lock for every writer of the process. A writer that fails releases it (RAII), so a failed
// write never blocks later ones.
std::mutex& log_lock() {
  // A function-local static is initialised once, and thread-safely, on the first call.
  static std::mutex lock;
  return lock;
}

constexpr std::string_view kRedacted = "[redacted]";
// The names are redacted one after the other, so the second pass works on the output of the first.
constexpr std::string_view kCookieNames[] = {"orvane_session", "orvane_csrf"};

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Replaces one cookie name and a directly following "=value".
std::string redact_name(std::string_view message, std::string_view name) {
  std::string out;
  out.reserve(message.size());
  size_t at = 0;
  while (true) {
    const size_t found = message.find(name, at);
    if (found == std::string_view::npos) {
      out.append(message.substr(at));
      return out;
    }
    out.append(message.substr(at, found - at));
    out.append(kRedacted);
    size_t next = found + name.size();
    // The value runs up to ";", white space or the end. For example, "a orvane_session=xyz; b"
    // becomes "a [redacted]=[redacted]; b", and an empty value as in "name=;" keeps only "=".
    if (next < message.size() && message[next] == '=') {
      size_t end = next + 1;
      while (end < message.size() && message[end] != ';' && !is_space(message[end])) ++end;
      out.push_back('=');
      if (end > next + 1) out.append(kRedacted);
      next = end;
    }
    // Scanning resumes after the name and its value, so the inserted "[redacted]" is never scanned
    // again.
    at = next;
  }
}

std::string os_message(int error) {
  return std::system_category().message(error);
}

Result<Unit> append_line(const fs::path& file, const std::string& line) {
  // O_APPEND puts every write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of child processes. Mode 0644, reduced by the umask, applies only when the file is
  // created.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Failure{os_message(errno)};
  size_t written = 0;
  int error = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      // Interrupted writes are retried, and short writes advance `written` until the whole line is
      // out.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // close always runs; its error is reported only when no write error came first.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Failure{os_message(error)};
  return Unit{};
}

void rotate_if_needed(const fs::path& directory) {
  std::error_code ec;
  const auto size = fs::file_size(directory / "desktop.log", ec);
  // A missing file (file_size sets ec) or one under 2 MiB is left alone. With 3 copies the loop
  // renames desktop.2 to desktop.3 (replacing the oldest copy), then desktop.1 to desktop.2, then
  // desktop.log to desktop.1.
  if (ec || size < kLogRotateBytes) return;
  for (int n = kLogRotatedCopies - 1; n >= 0; --n) {
    const fs::path from =
        directory / (n == 0 ? std::string("desktop.log") : "desktop." + std::to_string(n) + ".log");
    const fs::path to = directory / ("desktop." + std::to_string(n + 1) + ".log");
    fs::rename(from, to, ec);  // a failed rename (a missing source) is ignored
  }
}

}  // namespace

std::string clean_log_tag(std::string_view tag) {
  std::string out;
  for (char c : tag) {
    // Characters outside the set are dropped, not replaced, and the cap counts only kept
    // characters: "Info Level!" becomes "InfoLevel".
    if (out.size() == 32) break;
    if (is_tag_char(c)) out.push_back(c);
  }
  return out;
}

std::string redact_log_message(std::string_view message) {
  std::string out(message);
  for (auto name : kCookieNames) out = redact_name(out, name);
  return out;
}

std::string format_log_line(std::int64_t unix_seconds, std::string_view level, std::string_view category,
                            std::string_view redacted_message) {
  // A negative timestamp is written as 0.
  std::string line = std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
  line += " [" + clean_log_tag(level) + "] [" + clean_log_tag(category) + "] ";
  // Only line feeds become spaces; every other character passes through unchanged.
  for (char c : redacted_message) line.push_back(c == '\n' ? ' ' : c);
  line.push_back('\n');
  return line;
}

DesktopLog::DesktopLog(fs::path logs_directory) : directory_(std::move(logs_directory)) {}

Result<Unit> DesktopLog::write(std::string_view level, std::string_view category,
                               std::string_view message) const {
  const std::string redacted = redact_log_message(message);
  // The limit applies to the redacted text, which can be longer than the input: "orvane_csrf=ab"
  // (14 bytes) becomes "[redacted]=[redacted]" (21 bytes).
  if (redacted.size() > kMaxLogMessageBytes) return Failure{std::string(kLogTooLong)};
  // The lock is taken only after the size check, so an oversized message never waits for it.
  std::lock_guard guard(log_lock());
  std::error_code ec;
  // The directory is created again on every write, so a logs directory deleted while the host runs
  // reappears.
  fs::create_directories(directory_, ec);
  if (ec) return Failure{ec.message()};
  rotate_if_needed(directory_);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return append_line(directory_ / "desktop.log", format_log_line(now.count(), level, category, redacted));
}

// location() does not take the writers' lock; it only ensures the directory exists and builds the
// two paths.
Result<LogLocation> DesktopLog::location() const {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) return Failure{ec.message()};
  return LogLocation{directory_, directory_ / "desktop.log"};
}

}  // namespace n6::host
