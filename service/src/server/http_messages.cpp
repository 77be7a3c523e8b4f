/*
 * Converts between Beast messages and the application's plain request and response records.
 */
#include "server/http_messages.hpp"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/url/parse.hpp>

#include <cctype>
#include <utility>

namespace n6::service::server {

bool to_http_request(const Request& in, const std::string& remote, bool tls, HttpRequest& out) {
  out.method = std::string(in.method_string());
  out.target = std::string(in.target());
  out.remote_address = remote;
  out.tls = tls;
  for (const auto& field : in) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  out.body = in.body();
  auto parsed = boost::urls::parse_origin_form(in.target());
  // When this fails, method, target, headers and body are already filled; only path and query stay
  // empty.
  if (!parsed) return false;
  out.path = std::string(parsed->path());
  for (auto param : parsed->params())
    out.query.emplace_back(param.key, param.has_value ? param.value : std::string());
  return true;
}

Response to_beast_response(HttpResponse&& in, unsigned version, bool keep_alive, bool head) {
  Response res{static_cast<http::status>(in.status), version};
  res.set(http::field::server, "n6-clinic-service");
  if (!in.content_type.empty()) res.set(http::field::content_type, in.content_type);
  res.set("X-Content-Type-Options", "nosniff");
  // insert adds rather than replaces, so an application header with the same name sits beside the
  // ones set above.
  for (auto& [name, value] : in.headers) res.insert(name, value);
  res.keep_alive(keep_alive);
  if (head) {
    // A HEAD answer announces the body's length but carries no body.
    res.content_length(in.body.size());
  } else {
    res.body() = std::move(in.body);
    res.prepare_payload();
  }
  return res;
}

}  // namespace n6::service::server
