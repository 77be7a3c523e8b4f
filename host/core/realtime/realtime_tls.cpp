// The realtime WebSocket over TLS (wss): the service's certificate and host name are verified.
#include <openssl/x509v3.h>

#include "realtime_stream.h"

namespace n6::host::realtime_detail {
namespace {

// make_address accepts both IPv4 and IPv6 text; any parse error means the host is treated as a
// name.
bool is_ip_address(const std::string& host) {
  boost::system::error_code error;
  net::ip::make_address(host, error);
  return !error;
}

}  // namespace

// An address is matched against the certificate's IP entries and sends no SNI, since SNI carries
// only host names. A name sets both SNI and the expected host. Any failed OpenSSL setter gives
// false.
bool expect_peer(TlsSocket& socket, const std::string& host) {
  SSL* ssl = socket.next_layer().native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (is_ip_address(host)) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
         X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
}

// The context lives in this coroutine's frame, so it outlives the socket that borrows it for the
// whole talk.
net::awaitable<void> Connection::run_secure() {
  net::ssl::context tls(net::ssl::context::tls_client);
  tls.set_verify_mode(net::ssl::verify_peer);
  boost::system::error_code error;
  if (settings_.trusted_roots_pem.empty()) {
    tls.set_default_verify_paths(error);
  } else {
    // Only the supplied PEM roots are trusted here; the system's default paths are never loaded on
    // this branch.
    tls.add_certificate_authority(net::buffer(settings_.trusted_roots_pem), error);
  }
  if (error) {
    emit_error(error.message());
    co_return;
  }
  TlsSocket socket(strand_, tls);
  co_await talk(socket);
}

}  // namespace n6::host::realtime_detail
