#pragma once
// The protected session file "secure/session.dpapi": its record format, atomic replacement and removal.
// Nothing here knows about locks or the host state; session_store.h adds those.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../host_state.h"
#include "../result.h"

namespace n6::host {

inline constexpr std::string_view kSecureDirectoryName = "secure";
inline constexpr std::string_view kSessionFileName = "session.dpapi";
// Prefix of the temporary files a save writes beside the session file.
inline constexpr std::string_view kSessionTempPrefix = "session.dpapi.tmp";

std::filesystem::path secure_directory(const std::filesystem::path& data_dir);
std::filesystem::path session_file_path(const std::filesystem::path& data_dir);

// {"session": ..., "csrf": ...}, each a string or null, in that order.
std::string serialize_persisted_cookies(const PersistedCookies& cookies);
// The object above (leading white space allowed) or the two-element array [session, csrf].
std::optional<PersistedCookies> parse_persisted_cookies(std::string_view text);

// Creates the "secure" directory when missing and sets it to 0700.
Result<Unit> prepare_secure_directory(const std::filesystem::path& data_dir);

// Writes `bytes` to a fresh temporary file beside `target` (0600, flushed to disk) and renames it
// onto `target`. The target is either its old content or the new one, never a partial file.
Result<Unit> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the file; a missing file or a failure is ignored.
void remove_file_quietly(const std::filesystem::path& path);

// Removes temporary files that an interrupted save left in the secure directory.
void remove_stale_session_temporaries(const std::filesystem::path& data_dir);

}  // namespace n6::host
