#include "session_store.h"

#include <fstream>
#include <iterator>

#include "../realtime/realtime_control.h"
#include "../transport/http_client.h"
#include "../transport/session_jar.h"
#include "session_file.h"

namespace n6::host {
namespace {

bool present(const std::optional<std::string>& value) {
  return value && !value->empty();
}

std::optional<Bytes> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Steps 2 to 5 of a clear, once the persisted values are gone.
void finish_clear(HostState& state) {
  {
    std::lock_guard lock(state.readable_mutex);
    state.readable_cookies.clear();
  }
  if (state.http) remove_session_cookies(*state.http);
  std::lock_guard file_lock(state.session_file_mutex);
  remove_file_quietly(session_file_path(state.data_dir));
}

}  // namespace

PersistedCookies load_session_file(const std::filesystem::path& data_dir, const Platform& platform) {
  const auto path = session_file_path(data_dir);
  const auto sealed = read_whole_file(path);
  if (!sealed) return {};
  const auto plain = platform.unprotect(*sealed);
  if (!plain) {
    remove_file_quietly(path);
    return {};
  }
  const std::string text(plain.value().begin(), plain.value().end());
  return parse_persisted_cookies(text).value_or(PersistedCookies{});
}

Result<Unit> save_session(HostState& state, std::uint64_t clears_seen) {
  std::lock_guard file_lock(state.session_file_mutex);
  PersistedCookies copy;
  {
    std::lock_guard lock(state.persisted_mutex);
    if (state.session_clears != clears_seen) return Unit{};
    copy = state.persisted;
  }
  const auto path = session_file_path(state.data_dir);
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
  SessionStatus status;
  std::lock_guard persisted_lock(state.persisted_mutex);
  {
    std::lock_guard readable_lock(state.readable_mutex);
    status.readable_cookies = state.readable_cookies;
  }
  status.has_session = present(state.persisted.session);
  status.has_csrf = present(state.persisted.csrf);
  return status;
}

void clear_session(HostState& state) {
  stop_realtime(state);
  {
    std::lock_guard lock(state.persisted_mutex);
    state.persisted = PersistedCookies{};
    ++state.session_clears;
  }
  finish_clear(state);
}

bool clear_session_if_current(HostState& state, const std::string& session_value, bool deleted_by_response) {
  {
    std::lock_guard lock(state.persisted_mutex);
    const bool still_that_session = state.persisted.session == session_value;
    const bool none_since = deleted_by_response && !present(state.persisted.session);
    if (!still_that_session && !none_since) return false;
    state.persisted = PersistedCookies{};
    ++state.session_clears;
  }
  stop_realtime(state);
  finish_clear(state);
  return true;
}

}  // namespace n6::host
