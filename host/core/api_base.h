#pragma once
// The clinic service's API base and the cookie attributes derived from it.
#include <optional>
#include <string>
#include <string_view>

namespace n6::host {

struct ApiBase {
  std::string trimmed_origin;  // the setting with every trailing "/" removed
  std::string base_url;        // normalised URL of trimmed_origin + "/"
  std::string scheme;          // "http" or "https" (lower case)
  std::string host;            // host name, or the IP address without brackets
  std::string port;            // empty when the URL names none
  std::string path;            // path of base_url, always ending in "/"
};

inline constexpr std::string_view kInvalidApiOrigin = "API_ORIGIN must be a valid URL";

// Parses an origin setting; nullopt when it is not a URL.
std::optional<ApiBase> parse_api_base(std::string_view setting);

// "; Domain=<host>", or empty for loopback hosts.
std::string cookie_domain_attribute(const ApiBase& base);
// "; Secure" when the trimmed origin starts with "https://", else empty.
std::string cookie_secure_attribute(const ApiBase& base);

bool is_valid_utf8(std::string_view text);

// The text of the setting: the environment value when present and valid Unicode, else the built-in base.
std::string_view api_origin_setting_text(const char* environment_value);

// The process-wide setting: N6_DESKTOP_API_ORIGIN when set, else the built-in base.
// Read once, on first use. Throws std::runtime_error(kInvalidApiOrigin) when it is no URL.
const ApiBase& api_base_setting();

}  // namespace n6::host
