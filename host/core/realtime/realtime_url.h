#pragma once
// The realtime URL: the API base's trimmed origin followed by "/realtime?tenantId=<form-encoded id>",
// with the scheme "wss" for an https base and "ws" for an http one.
#include <string>
#include <string_view>

#include "../api_base.h"
#include "../result.h"

namespace n6::host {

inline constexpr std::string_view kWsSchemeFailure = "WS_SCHEME";

struct RealtimeTarget {
  std::string url;  // the whole ws:// or wss:// URL
  bool secure = false;
  std::string host;         // name or address, without brackets
  std::string port;         // always set (default 80 / 443)
  std::string host_header;  // host[:port] as the Host header names it
  std::string resource;     // path and query
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, space becomes "+",
// every other byte %XX.
std::string form_url_encode(std::string_view text);

// Failure: the URL parser's message, or "WS_SCHEME" when the base is neither http nor https.
Result<RealtimeTarget> realtime_target(const ApiBase& base, std::string_view tenant_id);

}  // namespace n6::host
