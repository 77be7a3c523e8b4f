/*
 * Keeps the protected session file in step with the cookie state held in state.cookies. Loading
 * reads the whole file, has the platform unprotect it and parses the record, and falls back to an
 * empty record on any failure. Saving, clearing and conditional clearing all hold
 * session_file_mutex, so a save cannot interleave with a clear that deletes the file. The
 * clears-count check in save_session is what keeps a late save from bringing back a cleared
 * session.
 */
#include "session_store.h"

#include <fstream>
#include <iterator>

#include "../realtime/realtime_control.h"
#include "../transport/http_client.h"
#include "../transport/session_jar.h"
#include "session_file.h"

namespace n6::host {
namespace {

// Absent and empty both count as no value.
bool present(const std::optional<std::string>& value) {
  return value && !value->empty();
}

std::optional<Bytes> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened, a missing one included, reads as no session.
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

PersistedCookies load_session_file(const std::filesystem::path& data_dir, const Platform& platform) {
  const auto path = session_file_path(data_dir);
  const auto sealed = read_whole_file(path);
  if (!sealed) return {};
  const auto plain = platform.unprotect(*sealed);
  if (!plain) {
    // Only a file that really does not open goes; one that could not be tried this time stays.
    if (plain.error() == kUnprotectFailed) remove_file_quietly(path);
    return {};
  }
  const std::string text(plain.value().begin(), plain.value().end());
  return parse_persisted_cookies(text).value_or(PersistedCookies{});
}

Result<Unit> save_session(HostState& state, std::uint64_t clears_seen) {
  std::lock_guard file_lock(state.session_file_mutex);
  const CookieSnapshot now = state.cookies.snapshot();
  // A clear has happened since the caller's change, and writing now would bring back what was
  // cleared, so this returns success without touching the file.
  if (now.clears != clears_seen) return Unit{};
  const PersistedCookies& copy = now.persisted;
  const auto path = session_file_path(state.data_dir);
  // With nothing left to keep, the file is deleted instead of holding an empty record.
  if (!copy.session && !copy.csrf) {
    remove_file_quietly(path);
    return Unit{};
  }
  if (auto prepared = prepare_secure_directory(state.data_dir); !prepared) return prepared;
  const std::string text = serialize_persisted_cookies(copy);
  const auto sealed =
      state.platform.protect(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!sealed) return Failure{std::string(kProtectFailed)};
  return replace_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(sealed.value().data()), sealed.value().size()));
}

SessionStatus session_status(HostState& state) {
  CookieSnapshot now = state.cookies.snapshot();
  SessionStatus status;
  status.has_session = present(now.persisted.session);
  status.has_csrf = present(now.persisted.csrf);
  status.readable_cookies = std::move(now.readable);
  status.epoch = now.epoch;
  return status;
}

void clear_session(HostState& state) {
  std::lock_guard file_lock(state.session_file_mutex);
  // The realtime stop is handed to the jar's clear so it runs as part of that step; the file is
  // deleted afterwards, still under the file mutex.
  state.cookies.clear(state.http.get(), [&state] { stop_realtime(state); });
  remove_file_quietly(session_file_path(state.data_dir));
}

bool clear_session_if_epoch(HostState& state, std::uint64_t epoch, bool require_session) {
  std::lock_guard file_lock(state.session_file_mutex);
  if (!state.cookies.clear_if_epoch(epoch, require_session, state.http.get(),
                                    [&state] { stop_realtime(state); }))
    return false;
  // Reached only when the epoch still matched, so a newer session's file is never removed here.
  remove_file_quietly(session_file_path(state.data_dir));
  return true;
}

}  // namespace n6::host
