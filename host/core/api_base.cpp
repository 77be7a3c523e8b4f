/*
 * Turns an API origin setting into an ApiBase. Trailing slashes are trimmed, and the trimmed text
 * plus "/" is parsed as an absolute URI with Boost.URL, then scheme and authority are normalised
 * and split into parts. The cookie helpers derive the Domain and Secure attributes from the
 * result. api_base_setting reads N6_DESKTOP_API_ORIGIN once, falls back to the built-in base when
 * it is unset or not valid UTF-8, and throws when the text is no URL.
 */
#include "api_base.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "app_identity.h"

namespace n6::host {

std::optional<ApiBase> parse_api_base(std::string_view setting) {
  std::string trimmed(setting);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const std::string with_slash = trimmed + "/";
  auto parsed = boost::urls::parse_absolute_uri(with_slash);
  if (!parsed) return std::nullopt;
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  url.normalize_authority();
  ApiBase base;
  base.trimmed_origin = trimmed;
  base.scheme = std::string(url.scheme());
  // A URI without an authority, or with an empty host, is rejected even though it parsed as
  // absolute.
  if (!url.has_authority() || url.host_address().empty()) return std::nullopt;
  base.host = std::string(url.host_address());
  base.port = std::string(url.port());
  base.path = std::string(url.encoded_path());
  if (base.path.empty()) base.path.push_back('/');
  // base_url is the normalised text, while trimmed_origin keeps the setting as written;
  // cookie_secure_attribute tests the written text.
  base.base_url = std::string(url.buffer());
  return base;
}

std::string cookie_domain_attribute(const ApiBase& base) {
  // Loopback hosts are compared literally, so they get no Domain attribute while every other host
  // name gets one.
  if (base.host == "localhost" || base.host == "127.0.0.1" || base.host == "::1") return {};
  return "; Domain=" + base.host;
}

std::string cookie_secure_attribute(const ApiBase& base) {
  return base.trimmed_origin.starts_with("https://") ? "; Secure" : "";
}

// The lead byte fixes the sequence length. For 0xC3 0xA9, the lead 0xC3 gives length 2 and keeps
// 0xC3 & 0x1f = 0x03, then (0x03 << 6) | 0x29 = 0xE9. Truncated sequences, bad continuation bytes,
// overlong forms, surrogates and values above 0x10FFFF are rejected.
bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xe  ? 3
                          : (lead >> 3) == 0x1e ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

std::string_view api_origin_setting_text(const char* environment_value) {
  // An environment value that is not valid UTF-8 falls back to the built-in base silently rather
  // than failing.
  if (environment_value && is_valid_utf8(environment_value)) return environment_value;
  return kBuiltInApiBase;
}

const ApiBase& api_base_setting() {
  // The static is initialised on the first call; if the lambda throws, it stays uninitialised and
  // the next call tries again.
  static const ApiBase setting = [] {
    std::string_view value = api_origin_setting_text(std::getenv("N6_DESKTOP_API_ORIGIN"));
    auto parsed = parse_api_base(value);
    if (!parsed) throw std::runtime_error(std::string(kInvalidApiOrigin));
    return *parsed;
  }();
  return setting;
}

}  // namespace n6::host
