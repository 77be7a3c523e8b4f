#pragma once
// The one owner of the session's cookie state: the two persisted values (session and CSRF), the
// readable cookie map, the session epoch and the count of clears, together with their entries in
// the session jar. Every change is one step under one lock, so a sign-in answer and a clear that
// meet never leave half of either behind. Lock order, where other locks meet this one: the session
// file's lock before this one, this one before the realtime slot's.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../api_base.h"
#include "../transport/set_cookie.h"

namespace n6::host {

class HttpClient;

// Session cookie values kept in the protected session file.
struct PersistedCookies {
  std::optional<std::string> session;
  std::optional<std::string> csrf;
  bool operator==(const PersistedCookies&) const = default;
};

// A non-empty session value is present (an empty one is kept, but is no session).
bool has_session(const PersistedCookies& cookies);

using ReadableCookies = std::map<std::string, std::string>;

struct CookieSnapshot {
  PersistedCookies persisted;
  ReadableCookies readable;
  // Changes whenever a new session value is set (a sign-in or a rotation), never on a clear: a
  // request remembers the epoch it was sent under, and a refusal of that request may end only
  // that session.
  std::uint64_t epoch = 0;
  std::uint64_t clears = 0;  // clears so far; a save that began before a clear writes nothing
};

struct AppliedCookies {
  bool session_cookies_changed = false;  // the session or CSRF cookie was set or deleted
  bool session_deleted = false;          // the last session cookie of the response deleted it
  std::uint64_t clears_seen = 0;
};

class SessionCookies {
 public:
  explicit SessionCookies(const ApiBase& base) : base_(base) {}
  SessionCookies(const SessionCookies&) = delete;
  SessionCookies& operator=(const SessionCookies&) = delete;

  CookieSnapshot snapshot() const;

  // Puts values in place as a response that set them would (start-up, tests): persisted, the
  // readable CSRF entry and the jar entries. Returns the clears count for a following save.
  std::uint64_t restore(const PersistedCookies& values, HttpClient* jar);
  void set_readable(const std::string& name, const std::string& value);

  // Applies a response's cookies in order. When the session or CSRF cookie is set, the jar keeps
  // exactly one entry of that name (whatever domain form or path the service used beside an older
  // one); a deletion drops every entry of it.
  AppliedCookies apply(const std::vector<SetCookie>& cookies, HttpClient* jar);

  // Forgets both values and the readable cookies and drops the session cookies from the jar;
  // `also` runs under the same lock (stopping the realtime connection).
  void clear(HttpClient* jar, const std::function<void()>& also);
  // The same, only while the epoch is still `epoch` and, unless `deleted_by_response`, a session
  // is present. True when it cleared.
  bool clear_if_epoch(std::uint64_t epoch, bool require_session, HttpClient* jar,
                      const std::function<void()>& also);

  // Runs `with` under the lock with the session value (nullopt when absent or empty), so what it
  // starts from that value is published before a clear can look for it.
  template <typename F>
  auto with_session(F&& with) {
    std::lock_guard lock(mutex_);
    return with(has_session(persisted_) ? persisted_.session : std::nullopt);
  }

 private:
  void clear_locked(HttpClient* jar, const std::function<void()>& also);
  void place_in_jar(HttpClient* jar, std::string_view name, const std::string& value, bool http_only);
  // Set (a value) or delete (nullopt) one persisted cookie with its readable entry and jar entries.
  void set_csrf_locked(const std::optional<std::string>& value, HttpClient* jar);
  void set_session_locked(const std::optional<std::string>& value, HttpClient* jar);

  const ApiBase& base_;
  mutable std::mutex mutex_;
  PersistedCookies persisted_;
  ReadableCookies readable_;
  std::uint64_t epoch_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace n6::host
