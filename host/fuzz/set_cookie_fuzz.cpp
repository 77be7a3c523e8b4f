// Fuzz target: the Set-Cookie reading of api_request responses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transport/header_rules.h"
#include "transport/set_cookie.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const auto cookie = n6::host::parse_set_cookie(header);
  const std::string_view first_part = header.substr(0, header.find(';'));
  if (!cookie) {
    check(first_part.find('=') == std::string_view::npos);
    return 0;
  }
  check(first_part.find('=') != std::string_view::npos);
  check(cookie->name.find('=') == std::string::npos);
  for (const std::string& part : {cookie->name, cookie->value}) {
    check(part.find(';') == std::string::npos);
    check(part.empty() || (!is_blank(part.front()) && !is_blank(part.back())));
    check(header.find(part) != std::string_view::npos);
  }
  // Only a Max-Age attribute can delete.
  const std::string lowered = n6::host::to_lower_ascii(header.substr(first_part.size()));
  if (lowered.find("max-age=") == std::string::npos) check(!cookie->deletion);
  if (cookie->deletion) check(lowered.find("0") != std::string::npos);
  return 0;
}
