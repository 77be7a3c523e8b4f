/*
 * Reduces a client-written address to a path and query and rebuilds it on the configured API base
 * origin. The path loses a leading "/api", is appended to the origin's path, has stray percent
 * signs escaped and dot segments resolved. It is refused unless it still begins with the base's
 * normalised path. Parse errors and the caught Boost.URL exceptions all become a Failure starting
 * "invalid URL: ".
 */
#include "request_target.h"

#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <optional>

#include "header_rules.h"

namespace n6::host {
namespace {

namespace urls = boost::urls;

constexpr std::string_view kUrlFailurePrefix = "invalid URL: ";
constexpr std::string_view kApiPrefix = "/api";

struct PathAndQuery {
  std::string path;
  std::optional<std::string> query;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A "%" that does not start an escape stands for itself.
std::string escape_stray_percent(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape_start =
        text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    if (text[i] == '%' && !escape_start) {
      escaped += "%25";
    } else {
      escaped += text[i];
    }
  }
  return escaped;
}

// parse_uri succeeds only for text with a scheme; "users/7?x=1" fails it and yields path
// "/users/7" with query "x=1".
PathAndQuery split_client_url(std::string_view text) {
  if (auto absolute = urls::parse_uri(text)) {
    PathAndQuery parts{std::string(absolute->encoded_path()), std::nullopt};
    if (absolute->has_query()) parts.query = std::string(absolute->encoded_query());
    if (parts.path.empty() && absolute->has_authority()) parts.path = "/";
    return parts;
  }
  PathAndQuery parts;
  const auto question = text.find('?');
  std::string_view path = text.substr(0, question);
  if (question != std::string_view::npos) parts.query = std::string(text.substr(question + 1));
  path = path.substr(0, path.find('#'));  // a fragment never reaches the service
  parts.path = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  return parts;
}

std::string strip_api_prefix(std::string_view path) {
  // A plain prefix test: "/api/users" gives "/users", "/api" gives "/", and "/apiary" gives
  // "/ary".
  if (path.substr(0, kApiPrefix.size()) != kApiPrefix) return std::string(path);
  const std::string_view rest = path.substr(kApiPrefix.size());
  if (rest.empty()) return "/";
  if (rest.front() != '/') return "/" + std::string(rest);
  return std::string(rest);
}

std::string default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

}  // namespace

Result<RequestTarget> build_request_target(const ApiBase& base, std::string_view client_url) {
  PathAndQuery parts = split_client_url(client_url);
  parts.path = strip_api_prefix(parts.path);
  try {
    auto origin = urls::parse_uri(base.trimmed_origin);
    if (!origin) return Failure{std::string(kUrlFailurePrefix) + origin.error().message()};
    urls::url url(*origin);
    // Only the client's query may appear, and no fragment of the origin survives.
    url.remove_fragment();
    url.remove_query();
    url.set_encoded_path(escape_stray_percent(std::string(url.encoded_path()) + parts.path));
    if (parts.query) url.set_encoded_query(escape_stray_percent(*parts.query));
    // Resolving dot segments here collapses a client path like "/../../x" before the prefix check
    // below judges the result.
    url.normalize_path();
    // The base's own path, normalised the same way, must still lead the request's path.
    urls::url base_url = *urls::parse_uri(base.base_url);
    base_url.normalize_path();
    const std::string base_path(base_url.encoded_path());
    std::string path(url.encoded_path());
    if (!path.starts_with(base_path)) {
      return Failure{std::string(kUrlFailurePrefix) + "the path leads out of the API base"};
    }
    return RequestTarget{std::string(url.buffer()), std::move(path)};
  } catch (const boost::system::system_error& error) {
    return Failure{std::string(kUrlFailurePrefix) + error.code().message()};
  } catch (const std::length_error& error) {
    return Failure{std::string(kUrlFailurePrefix) + error.what()};
  }
}

bool is_api_origin(const ApiBase& base, std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed || !parsed->has_authority()) return false;
  urls::url url(*parsed);
  url.normalize_scheme();
  url.normalize_authority();
  const std::string scheme(url.scheme());
  if (scheme != base.scheme) return false;
  if (to_lower_ascii(url.host_address()) != to_lower_ascii(base.host)) return false;
  const std::string port =
      url.has_port() && !url.port().empty() ? std::string(url.port()) : default_port(scheme);
  const std::string base_port = base.port.empty() ? default_port(base.scheme) : base.port;
  return port == base_port;
}

}  // namespace n6::host
