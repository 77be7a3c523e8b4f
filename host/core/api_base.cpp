#include "api_base.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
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
  if (!url.has_authority() || url.host_address().empty()) return std::nullopt;
  base.host = std::string(url.host_address());
  base.port = std::string(url.port());
  base.path = std::string(url.encoded_path());
  if (base.path.empty()) base.path = "/";
  base.base_url = std::string(url.buffer());
  return base;
}

std::string cookie_domain_attribute(const ApiBase& base) {
  if (base.host == "localhost" || base.host == "127.0.0.1" || base.host == "::1") return {};
  return "; Domain=" + base.host;
}

std::string cookie_secure_attribute(const ApiBase& base) {
  return base.trimmed_origin.starts_with("https://") ? "; Secure" : "";
}

const ApiBase& api_base_setting() {
  static const ApiBase setting = [] {
    const char* env = std::getenv("N6_DESKTOP_API_ORIGIN");
    std::string_view value = env ? std::string_view(env) : kBuiltInApiBase;
    auto parsed = parse_api_base(value);
    if (!parsed) throw std::runtime_error(std::string(kInvalidApiOrigin));
    return *parsed;
  }();
  return setting;
}

}  // namespace n6::host
