/*
 * Reads a Set-Cookie header into a SetCookie record, scanning its attributes only until one marks
 * deletion.
 */
#include "set_cookie.h"

#include "header_rules.h"

namespace n6::host {
namespace {

std::string_view trim(std::string_view text) {
  return trim_space(text);
}

bool is_deleting_attribute(std::string_view part) {
  const std::string attribute = to_lower_ascii(trim(part));
  constexpr std::string_view kMaxAge = "max-age=";
  // A plain prefix test, so "max-age=00" and "max-age=05" also delete.
  if (attribute.starts_with("max-age=0")) return true;
  // Covers spacing after "=": "Max-Age= 0 " lower-cases and trims to "max-age= 0", whose rest
  // trims to "0".
  return attribute.starts_with(kMaxAge) && trim(std::string_view(attribute).substr(kMaxAge.size())) == "0";
}

}  // namespace

std::optional<SetCookie> parse_set_cookie(std::string_view header) {
  const auto first_end = header.find(';');
  const std::string_view pair = header.substr(0, first_end);
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // An empty name is kept: "=v" yields name "" and value "v".
  SetCookie cookie{std::string(trim(pair.substr(0, equals))), std::string(trim(pair.substr(equals + 1))),
                   false};
  std::string_view rest =
      first_end == std::string_view::npos ? std::string_view() : header.substr(first_end + 1);
  // The scan ends at the first deleting attribute; later ones are not read.
  while (!cookie.deletion && !rest.empty()) {
    const auto end = rest.find(';');
    cookie.deletion = is_deleting_attribute(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return cookie;
}

}  // namespace n6::host
