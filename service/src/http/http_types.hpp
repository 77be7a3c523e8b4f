// Plain request and response records between the Beast server and the
// application, so that only the server's translation unit includes Beast.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace n6::service {

struct HttpRequest {
  std::string method;                                        // upper case, e.g. "GET"
  std::string target;                                        // as received, path and query
  std::string path;                                          // decoded path, without the query
  std::vector<std::pair<std::string, std::string>> query;    // decoded pairs, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::string remote_address;
  bool tls = false;

  // First header of that (lower-case) name.
  std::optional<std::string> header(const std::string& lower_name) const {
    for (const auto& [name, value] : headers)
      if (name == lower_name) return value;
    return std::nullopt;
  }
  std::optional<std::string> query_param(const std::string& name) const {
    for (const auto& [key, value] : query)
      if (key == name) return value;
    return std::nullopt;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Set-Cookie lines
  std::string body;
  std::string content_type = "application/json; charset=utf-8";
  bool close = false;  // ask the server to close the connection after this response
};

// Outcome of authenticating a realtime (WebSocket) request.
struct RealtimeAdmission {
  bool accepted = false;
  int close_code = 4401;  // used when not accepted
  std::string close_reason;
  std::string tenant_id;
  std::string user_id;
  std::string session_id;
  std::vector<std::string> permissions;
};

}  // namespace n6::service
