/*
 * Stores the two persisted cookie values as a small JSON record in an owner-only subdirectory of
 * the data directory. A save writes a fresh temporary with mode 0600, fsyncs it, renames it over
 * the target and then fsyncs the directory. All temporaries share one prefix, so the ones an
 * interrupted save left behind can be found and removed later. Parsing accepts an object or a
 * two-element array and yields nullopt for any malformed shape, never partial values.
 */
#include "session_file.h"

#include "../file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace n6::host {
namespace {

using Json = nlohmann::json;

Failure os_failure(int error) {
  return Failure{std::system_category().message(error)};
}

// The outer optional says whether the value is acceptable and the inner one whether a value is
// present. Null gives an engaged but empty inner value, a string gives its text, and any other
// type gives nullopt.
std::optional<std::optional<std::string>> optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

std::filesystem::path secure_directory(const std::filesystem::path& data_dir) {
  return data_dir / kSecureDirectoryName;
}

std::filesystem::path session_file_path(const std::filesystem::path& data_dir) {
  return secure_directory(data_dir) / kSessionFileName;
}

std::string serialize_persisted_cookies(const PersistedCookies& cookies) {
  nlohmann::ordered_json record;
  record["session"] = cookies.session ? nlohmann::ordered_json(*cookies.session) : nullptr;
  record["csrf"] = cookies.csrf ? nlohmann::ordered_json(*cookies.csrf) : nullptr;
  return record.dump();
}

std::optional<PersistedCookies> parse_persisted_cookies(std::string_view text) {
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  Json session;
  Json csrf;
  if (parsed.is_object()) {
    // Both keys are optional values: an absent key reads as null.
    session = parsed.value("session", Json(nullptr));
    csrf = parsed.value("csrf", Json(nullptr));
  } else if (parsed.is_array() && parsed.size() == 2) {
    session = parsed[0];
    csrf = parsed[1];
  } else {
    return std::nullopt;
  }
  auto session_value = optional_text(session);
  auto csrf_value = optional_text(csrf);
  // One ill-typed field rejects the whole record: {"session": 1, "csrf": null} yields nullopt, not
  // a record with only the CSRF value.
  if (!session_value || !csrf_value) return std::nullopt;
  return PersistedCookies{*session_value, *csrf_value};
}

Result<Unit> prepare_secure_directory(const std::filesystem::path& data_dir) {
  const auto directory = secure_directory(data_dir);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return Failure{error.message()};
  // The mode is set even when the directory already existed, so wider permissions left by earlier
  // runs are narrowed to 0700.
  if (::chmod(directory.c_str(), S_IRWXU) != 0) return os_failure(errno);
  return Unit{};
}

Result<Unit> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto directory = target.parent_path();
  std::string pattern = (directory / (std::string(kSessionTempPrefix) + ".XXXXXX")).string();
  // mkostemp rewrites the trailing "XXXXXX" inside pattern in place, which is why a writable
  // buffer is passed and then read back as the temporary's path.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  const std::filesystem::path temporary(pattern);
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  // errno is saved before close runs, because close could overwrite it and hide the cause of a
  // failed write or fsync.
  const int write_error = errno;
  // On any failure the temporary is unlinked, so the target keeps its old content and no new stray
  // file remains.
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return os_failure(written ? errno : write_error);
  }
  // The temporary sits in the target's own directory, so the rename replaces the target in a
  // single step.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    return os_failure(rename_error);
  }
  // Make the rename itself durable.
  if (const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  // Failing to open or fsync the directory is not reported, because the file has already been
  // renamed into place.
  return Unit{};
}

void remove_file_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void remove_stale_session_temporaries(const std::filesystem::path& data_dir) {
  std::error_code error;
  // With the error_code overload, a missing or unreadable secure directory gives an empty loop
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(secure_directory(data_dir), error)) {
    if (entry.path().filename().string().starts_with(kSessionTempPrefix)) remove_file_quietly(entry.path());
  }
}

}  // namespace n6::host
