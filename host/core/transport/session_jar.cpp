/*
 * Builds and retracts entries of the session jar held by the HttpClient. A new cookie becomes one
 * seven-field, tab-separated line. Removal reads the jar's current lines and, for each entry of
 * the given name, writes a line for the same domain, flags and path that has already expired.
 */
#include "session_jar.h"

#include <vector>

namespace n6::host {
namespace {

bool fits_cookie_line(std::string_view text) {
  for (const unsigned char c : text) {
    // Rejecting tabs and other control characters keeps each text inside one tab-separated field.
    if (c < 0x20 || c == 0x7f || c == ';') return false;
  }
  return true;
}

// Example: "a\tb\t" gives "a", "b" and an empty last field.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

std::optional<std::string> jar_cookie_line(const ApiBase& base, std::string_view name, std::string_view value,
                                           bool http_only) {
  if (name.empty() || name.find('=') != std::string_view::npos || !fits_cookie_line(name) ||
      !fits_cookie_line(value)) {
    return std::nullopt;
  }
  const bool domain_cookie = !cookie_domain_attribute(base).empty();
  const bool secure = !cookie_secure_attribute(base).empty();
  // Fields in order: domain ("#HttpOnly_" marks an HttpOnly entry), subdomain flag, path, secure
  // flag, expiry, name, value.
  std::string line = http_only ? "#HttpOnly_" : "";
  line.append(base.host)
      .append(domain_cookie ? "\tTRUE" : "\tFALSE")
      .append("\t/")
      .append(secure ? "\tTRUE" : "\tFALSE")
      .append("\t0\t")  // no expiry: a session cookie
      .append(name)
      .append("\t")
      .append(value);
  return line;
}

void remove_jar_cookies(HttpClient& http, std::string_view name) {
  constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
  for (const auto& line : http.cookie_lines()) {
    const auto fields = split_tabs(line);
    // Only seven-field lines whose name field matches are retracted.
    if (fields.size() != 7 || fields[5] != name) continue;
    std::string_view domain = fields[0];
    if (domain.starts_with(kHttpOnlyPrefix)) domain.remove_prefix(kHttpOnlyPrefix.size());
    // The same domain, domain form and path with an expiry in the past replaces the entry and
    // is itself dropped.
    std::string removal(domain);
    removal.append("\t").append(fields[1]).append("\t").append(fields[2]).append("\t").append(fields[3]);
    removal.append("\t1\t").append(fields[5]).append("\t");
    http.add_cookie_line(removal);
  }
}

}  // namespace n6::host
