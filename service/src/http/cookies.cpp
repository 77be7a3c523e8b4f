/*
 * Reads named cookies from a request and builds the Set-Cookie pairs that start or end a session.
 * read walks the semicolon-separated pairs of every Cookie header in order and returns the first
 * pair whose trimmed name matches. It strips one layer of surrounding double quotes from the
 * value. session and cleared mark only the session cookie HttpOnly, leave the CSRF cookie
 * readable, and add Secure only when asked.
 */
#include "http/cookies.hpp"

#include <algorithm>

#include "common/common.hpp"

namespace n6::service::cookies {

std::optional<std::string> read(const HttpRequest& request, const std::string& name) {
  for (const auto& [header, value] : request.headers) {
    if (header != "cookie") continue;
    std::size_t pos = 0;
    while (pos < value.size()) {
      auto end = value.find(';', pos);
      if (end == std::string::npos) end = value.size();
      std::string part = trim(value.substr(pos, end - pos));
      auto eq = part.find('=');
      if (eq != std::string::npos && trim(part.substr(0, eq)) == name) {
        std::string v = trim(part.substr(eq + 1));
        // A lone quote character, size 1, is kept as it is; the pair "\"\"" becomes an empty
        // value.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
      pos = end + 1;
    }
  }
  return std::nullopt;
}

HeaderList session(const std::string& token, const std::string& csrf, std::int64_t max_age_seconds,
                   bool secure) {
  const std::string flag = secure ? "; Secure" : "";
  // Max-Age is at least 1, because Max-Age=0 would tell the browser to delete the cookie at once:
  // a lifetime of -5 or 0 becomes Max-Age=1.
  const std::string age = "; Max-Age=" + std::to_string(std::max<std::int64_t>(max_age_seconds, 1));
  return {{"Set-Cookie",
           std::string(kSession) + "=" + token + "; Path=/" + age + "; HttpOnly; SameSite=Strict" + flag},
          {"Set-Cookie", std::string(kCsrf) + "=" + csrf + "; Path=/" + age + "; SameSite=Strict" + flag}};
}

HeaderList cleared(bool secure) {
  const std::string flag = secure ? "; Secure" : "";
  return {{"Set-Cookie", std::string(kSession) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" + flag},
          {"Set-Cookie", std::string(kCsrf) + "=; Path=/; Max-Age=0; SameSite=Strict" + flag}};
}

}  // namespace n6::service::cookies
