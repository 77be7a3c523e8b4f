/*
 * Builds the realtime WebSocket target from the API base. It parses the base's trimmed origin with
 * "/realtime" appended and maps http to ws and https to wss, rejecting any other scheme. It
 * replaces any query with the form-encoded tenant id, then splits the URL into the host, port,
 * Host header and request target that the connection's resolve, connect and handshake steps use.
 */
#include "realtime_url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace n6::host {

std::string form_url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    if (kept) {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      // The high four bits pick the first hex digit and the low four bits the second, so "/"
      // (0x2F) becomes "%2F" and "é" in UTF-8 (0xC3 0xA9) becomes "%C3%A9".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0f];
    }
  }
  return encoded;
}

Result<RealtimeTarget> realtime_target(const ApiBase& base, std::string_view tenant_id) {
  const std::string text = base.trimmed_origin + "/realtime";
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return Failure{"invalid URL: " + parsed.error().message()};
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  RealtimeTarget target;
  if (url.scheme() == "https") {
    target.secure = true;
  } else if (url.scheme() != "http") {
    return Failure{std::string(kWsSchemeFailure)};
  }
  url.set_scheme(target.secure ? "wss" : "ws");
  url.remove_fragment();
  // Whatever query the base carried is dropped. The encoded id holds only unreserved characters,
  // "+" and "%XX", so it goes in as already encoded.
  url.set_encoded_query("tenantId=" + form_url_encode(tenant_id));
  target.url = std::string(url.buffer());
  target.host = std::string(url.host_address());
  const std::string default_port = target.secure ? "443" : "80";
  target.port = url.has_port() && !url.port().empty() ? std::string(url.port()) : default_port;
  target.host_header = std::string(url.encoded_host_and_port());
  target.resource = std::string(url.encoded_target());
  return target;
}

}  // namespace n6::host
