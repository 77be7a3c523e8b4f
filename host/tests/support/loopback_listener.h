#pragma once
// The test servers' listening socket: 127.0.0.1, a free port chosen by the system.
#include <boost/asio/ip/tcp.hpp>

namespace n6::host::testing {

// Opens, binds and listens; returns the port.
inline unsigned short listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor) {
  namespace net = boost::asio;
  acceptor.open(net::ip::tcp::v4());
  acceptor.set_option(net::socket_base::reuse_address(true));
  acceptor.bind({net::ip::make_address("127.0.0.1"), 0});
  acceptor.listen();
  return acceptor.local_endpoint().port();
}

}  // namespace n6::host::testing
