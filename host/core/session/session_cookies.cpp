#include "session_cookies.h"

#include "../transport/cookie_names.h"
#include "../transport/http_client.h"
#include "../transport/session_jar.h"

namespace n6::host {

CookieSnapshot SessionCookies::snapshot() const {
  std::lock_guard lock(mutex_);
  return {persisted_, readable_, epoch_, clears_};
}

void SessionCookies::place_in_jar(HttpClient* jar, std::string_view name, const std::string& value,
                                  bool http_only) {
  if (!jar) return;
  remove_jar_cookies(*jar, name);
  if (auto line = jar_cookie_line(base_, name, value, http_only)) jar->add_cookie_line(*line);
}

std::uint64_t SessionCookies::restore(const PersistedCookies& values, HttpClient* jar) {
  std::lock_guard lock(mutex_);
  if (values.session != persisted_.session && values.session) ++epoch_;
  persisted_ = values;
  if (values.csrf) {
    readable_[std::string(kCsrfCookie)] = *values.csrf;
    place_in_jar(jar, kCsrfCookie, *values.csrf, false);
  } else {
    readable_.erase(std::string(kCsrfCookie));
    if (jar) remove_jar_cookies(*jar, kCsrfCookie);
  }
  if (values.session) {
    place_in_jar(jar, kSessionCookie, *values.session, true);
  } else if (jar) {
    remove_jar_cookies(*jar, kSessionCookie);
  }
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
    if (cookie.name == kCsrfCookie) {
      if (cookie.deletion) {
        persisted_.csrf.reset();
        readable_.erase(cookie.name);
        if (jar) remove_jar_cookies(*jar, kCsrfCookie);
      } else {
        persisted_.csrf = cookie.value;
        readable_[cookie.name] = cookie.value;
        place_in_jar(jar, kCsrfCookie, cookie.value, false);
      }
      applied.session_cookies_changed = true;
    } else if (cookie.name == kSessionCookie) {
      if (cookie.deletion) {
        persisted_.session.reset();
        if (jar) remove_jar_cookies(*jar, kSessionCookie);
      } else {
        if (persisted_.session != cookie.value) ++epoch_;
        persisted_.session = cookie.value;
        place_in_jar(jar, kSessionCookie, cookie.value, true);
      }
      applied.session_cookies_changed = true;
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
  if (epoch_ != epoch) return false;
  if (require_session && !(persisted_.session && !persisted_.session->empty())) return false;
  clear_locked(jar, also);
  return true;
}

}  // namespace n6::host
