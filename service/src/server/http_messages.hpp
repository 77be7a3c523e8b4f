// Beast's HTTP messages and the application's plain records, both ways, and the lingering close
// that the HTTP sessions and the refusals end with.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <memory>
#include <string>

#include "http/http_types.hpp"

namespace n6::service::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

inline constexpr const char* kRealtimePath = "/api/realtime";

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Beast request → the application's plain record (header names in lower case). False when the
// target is no origin-form.
bool to_http_request(const Request& in, const std::string& remote, bool tls, HttpRequest& out);

Response to_beast_response(HttpResponse&& in, unsigned version, bool keep_alive, bool head);

// The end of a lingering close: what the client still sends is read and dropped until it closes
// its side (or the stream's time-out passes), then the socket is closed. `owner` keeps the stream
// and the buffer alive meanwhile.
template <class Owner, std::size_t Size>
void drain_then_close(std::shared_ptr<Owner> owner, beast::tcp_stream& stream,
                      std::array<char, Size>& buffer) {
  stream.async_read_some(net::buffer(buffer), [owner, &stream, &buffer](beast::error_code ec, std::size_t) {
    if (!ec) return drain_then_close(owner, stream, buffer);
    beast::error_code ignored;
    stream.socket().close(ignored);
  });
}

}  // namespace n6::service::server
