// HTTP/1.1 sessions (plain and TLS): reading requests within the limits and time-outs, handing
// them to the application on the workers, writing the answers, and the upgrade of the realtime
// path; and the refusal of a connection over a cap.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <string>

#include "server/server_state.hpp"

namespace n6::service::server {

// Serves the connection `socket` from `remote` until it closes or is upgraded.
void start_http_session(ServerState& state, ConnectionSlot slot, boost::asio::ip::tcp::socket&& socket,
                        std::string remote);
// The same over TLS: the TLS handshake comes first; a connection that fails it is dropped.
void start_tls_http_session(ServerState& state, ConnectionSlot slot, boost::asio::ip::tcp::socket&& socket,
                            boost::asio::ssl::context& context, std::string remote);

// A connection over a cap: 503 RATE_LIMITED without reading the request, then a lingering
// close like a session's (so the client reads the answer rather than a reset). Refusals in
// progress are few (state.refusing counts them); beyond them, and over TLS, the listener just
// closes the connection.
inline constexpr std::size_t kMaxRefusalsInProgress = 64;
void refuse_connection(ServerState& state, boost::asio::ip::tcp::socket&& socket);

}  // namespace n6::service::server
