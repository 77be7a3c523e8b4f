// The realtime channel: a WebSocket session (plain or TLS) that an HTTP session hands its
// connection to on an upgrade of the realtime path.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <string>

#include "server/http_messages.hpp"
#include "server/server_state.hpp"

namespace n6::service::server {

// Takes over the connection: answers the handshake of `req` (with `early`, what the client sent
// after the upgrade request, read along with it), admits the client on the workers and then joins
// the realtime hub, or closes with the admission's code.
void start_websocket_session(ServerState& state, ConnectionSlot slot, beast::tcp_stream&& stream, Request req,
                             std::string early, const std::string& remote);
void start_websocket_session(ServerState& state, ConnectionSlot slot,
                             beast::ssl_stream<beast::tcp_stream>&& stream, Request req, std::string early,
                             const std::string& remote);

}  // namespace n6::service::server
