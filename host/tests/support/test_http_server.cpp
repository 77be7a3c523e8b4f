// The test HTTP server's workings (Boost.Beast), compiled once into the test support library.
#include "test_http_server.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <mutex>
#include <thread>

#include "loopback_listener.h"

namespace n6::host::testing {

// An accept thread hands each connection to its own thread. mutex_ guards stopping_, sockets_,
// requests_ and connection_threads_, which both the destructor and the worker threads touch.
struct TestHttpServer::Impl {
  explicit Impl(Handler handler) : handler_(std::move(handler)) {
    port_ = listen_on_loopback(acceptor_);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  // Setting stopping_ and shutting down the listening socket makes the blocking accept fail.
  // Shutting down each live socket makes blocked reads in serve fail, so every thread returns and
  // can be joined.
  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
      for (auto* socket : sockets_) ::shutdown(socket->native_handle(), SHUT_RDWR);
    }
    // The accept thread is joined first so that connection_threads_ no longer grows while it is
    // walked.
    accept_thread_.join();
    for (auto& thread : connection_threads_) thread.join();
  }

  void accept_loop() {
    for (;;) {
      // The socket lives on the heap so that the pointer kept in sockets_ stays valid after the
      // unique_ptr moves into the thread.
      auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code error;
      acceptor_.accept(*socket, error);
      std::lock_guard lock(mutex_);
      // This is checked under the lock, so a connection accepted after shutdown began is closed,
      // not served.
      if (error || stopping_) return;
      sockets_.push_back(socket.get());
      connection_threads_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(std::unique_ptr<boost::asio::ip::tcp::socket> socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      // A body above 64 MiB makes the read fail, which ends the connection.
      parser.body_limit(64 * 1024 * 1024);
      boost::system::error_code error;
      http::read(*socket, buffer, parser, error);
      // The client closing, a malformed request or the destructor's shutdown all end the
      // connection here.
      if (error) break;
      const auto& request = parser.get();
      SeenRequest seen{
          std::string(request.method_string()), std::string(request.target()), {}, request.body()};
      for (const auto& field : request) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.headers.emplace_back(std::move(name), std::string(field.value()));
      }
      {
        std::lock_guard lock(mutex_);
        // The request is recorded before the handler runs, so a test sees it even while the
        // handler blocks.
        requests_.push_back(seen);
      }
      const Reply reply = handler_(seen);
      if (reply.raw) {
        boost::asio::write(*socket, boost::asio::buffer(*reply.raw), error);
        break;
      }
      http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
      for (const auto& [name, value] : reply.headers) response.insert(name, value);
      response.body() = reply.body;
      // For a body of "hello", a HEAD reply carries Content-Length: 5 and no body.
      if (seen.method == "HEAD") {
        response.content_length(reply.body.size());
        response.body().clear();
      } else {
        response.prepare_payload();
      }
      response.keep_alive(request.keep_alive());
      http::write(*socket, response, error);
      if (error || !request.keep_alive()) break;
    }
    std::lock_guard lock(mutex_);
    // The socket is taken off the list under the lock before it is freed, so the destructor never
    // shuts down a dead pointer.
    sockets_.remove(socket.get());
    boost::system::error_code ignored;
    socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  unsigned short port_ = 0;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::list<boost::asio::ip::tcp::socket*> sockets_;
  std::vector<SeenRequest> requests_;
  std::thread accept_thread_;
  std::vector<std::thread> connection_threads_;
};

TestHttpServer::TestHttpServer(Handler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {}
TestHttpServer::~TestHttpServer() = default;
unsigned short TestHttpServer::port() const {
  return impl_->port_;
}
std::vector<SeenRequest> TestHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex_);
  return impl_->requests_;
}

}  // namespace n6::host::testing
