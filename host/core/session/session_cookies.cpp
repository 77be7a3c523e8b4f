/*
 * Keeps the session and CSRF values, the readable cookie map, the session epoch and the clear
 * count in step with the HTTP client's jar, each public method holding the one mutex for its whole
 * change. apply() and restore() route the two special cookies through the locked setters, which
 * update the persisted value, the readable map and the jar together; any other cookie touches only
 * the readable map. clear() and clear_if_epoch() share clear_locked, which resets everything,
 * counts the clear and runs the caller's callback before the lock is released.
 */
#include "session_cookies.h"

#include "../transport/cookie_names.h"
#include "../transport/http_client.h"
#include "../transport/session_jar.h"

namespace n6::host {

CookieSnapshot SessionCookies::snapshot() const {
  std::lock_guard lock(mutex_);
  return {persisted_, readable_, epoch_, clears_};
}

bool has_session(const PersistedCookies& cookies) {
  return cookies.session && !cookies.session->empty();
}

// Dropping every entry of the name before adding the new line leaves exactly one jar entry. If
// jar_cookie_line yields nothing, the old entries are still gone.
void SessionCookies::place_in_jar(HttpClient* jar, std::string_view name, const std::string& value,
                                  bool http_only) {
  if (!jar) return;
  remove_jar_cookies(*jar, name);
  if (auto line = jar_cookie_line(base_, name, value, http_only)) jar->add_cookie_line(*line);
}

// The CSRF value is mirrored into the readable map and placed in the jar without http_only; the
// session value is never put in the readable map.
void SessionCookies::set_csrf_locked(const std::optional<std::string>& value, HttpClient* jar) {
  persisted_.csrf = value;
  if (value) {
    readable_[std::string(kCsrfCookie)] = *value;
    place_in_jar(jar, kCsrfCookie, *value, false);
  } else {
    readable_.erase(std::string(kCsrfCookie));
    if (jar) remove_jar_cookies(*jar, kCsrfCookie);
  }
}

void SessionCookies::set_session_locked(const std::optional<std::string>& value, HttpClient* jar) {
  // The epoch moves only when a present value differs. Example: epoch 3 with session "a"; setting
  // "b" gives 4, setting "b" again keeps 4, and deleting it keeps 4.
  if (value && value != persisted_.session) ++epoch_;
  persisted_.session = value;
  if (value) {
    place_in_jar(jar, kSessionCookie, *value, true);
  } else if (jar) {
    remove_jar_cookies(*jar, kSessionCookie);
  }
}

std::uint64_t SessionCookies::restore(const PersistedCookies& values, HttpClient* jar) {
  std::lock_guard lock(mutex_);
  set_csrf_locked(values.csrf, jar);
  set_session_locked(values.session, jar);
  return clears_;
}

void SessionCookies::set_readable(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  readable_[name] = value;
}

AppliedCookies SessionCookies::apply(const std::vector<SetCookie>& cookies, HttpClient* jar) {
  AppliedCookies applied;
  std::lock_guard lock(mutex_);
  for (const auto& cookie : cookies) {
    const auto value = cookie.deletion ? std::nullopt : std::optional<std::string>(cookie.value);
    if (cookie.name == kCsrfCookie) {
      set_csrf_locked(value, jar);
      applied.session_cookies_changed = true;
    } else if (cookie.name == kSessionCookie) {
      set_session_locked(value, jar);
      applied.session_cookies_changed = true;
      // This is overwritten for each session cookie, so when a response carries several, the last
      // one decides.
      applied.session_deleted = cookie.deletion;
    } else if (cookie.deletion) {
      readable_.erase(cookie.name);
    } else {
      readable_[cookie.name] = cookie.value;
    }
  }
  applied.clears_seen = clears_;
  return applied;
}

void SessionCookies::clear_locked(HttpClient* jar, const std::function<void()>& also) {
  persisted_ = PersistedCookies{};
  readable_.clear();
  // The count rises even when nothing was stored, so any caller holding an older count sees that a
  // clear happened.
  ++clears_;
  if (jar) {
    remove_jar_cookies(*jar, kSessionCookie);
    remove_jar_cookies(*jar, kCsrfCookie);
  }
  if (also) also();
}

void SessionCookies::clear(HttpClient* jar, const std::function<void()>& also) {
  std::lock_guard lock(mutex_);
  clear_locked(jar, also);
}

bool SessionCookies::clear_if_epoch(std::uint64_t epoch, bool require_session, HttpClient* jar,
                                    const std::function<void()>& also) {
  std::lock_guard lock(mutex_);
  // A session set since the caller read its epoch belongs to a newer sign-in, so nothing is
  // cleared and false is returned.
  if (epoch_ != epoch) return false;
  if (require_session && !has_session(persisted_)) return false;
  clear_locked(jar, also);
  return true;
}

}  // namespace n6::host
