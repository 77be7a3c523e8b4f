// The listener: accepts connections and hands each to an HTTP session (or a refusal over a cap),
// runs the network threads and the worker pool, and shuts down gracefully.
#include "server/server.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "server/http_session.hpp"
#include "server/server_state.hpp"
#include "server/worker_priority.hpp"

namespace n6::service {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// Owns everything the server runs on. Member order sets construction order, so worker_count is
// ready before workers uses it.
struct Server::Impl {
  Impl(App& app, ServerOptions options)
      : state(app, std::move(options)),
        ioc(static_cast<int>(std::max<std::size_t>(1, state.options.threads))),
        worker_count(state.options.worker_threads ? state.options.worker_threads : default_worker_threads()),
        workers(worker_count),
        acceptor(ioc),
        ssl_ctx(ssl::context::tls_server),
        shutdown_timer(ioc) {
    state.workers = workers.get_executor();
    server::lower_worker_priority(workers, worker_count, server::kWorkerNiceSteps);
  }

  // Destroyed in reverse: the workers are joined before the network threads' context goes (the
  // work they finish posts to it), and that context before the state its sessions refer to.
  server::ServerState state;
  net::io_context ioc;
  std::size_t worker_count;
  net::thread_pool workers;
  tcp::acceptor acceptor;
  ssl::context ssl_ctx;
  bool tls = false;
  std::uint16_t port = 0;
  std::vector<std::thread> threads;
  net::steady_timer shutdown_timer;
  std::atomic<bool> shutting_down{false};
  std::chrono::steady_clock::time_point shutdown_deadline;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::optional<net::signal_set> signals;

  void do_accept() {
    // Each accepted socket gets its own strand, so one connection's handlers never run at once
    // while different connections run in parallel on the network threads.
    acceptor.async_accept(net::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
      if (ec) {
        // A closed acceptor means shutdown has begun, and the accept loop ends here.
        if (!acceptor.is_open()) return;
        // Out of descriptors and the like: try again shortly.
        auto timer = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
        timer->async_wait([this, timer](error_code) {
          if (acceptor.is_open()) do_accept();
        });
        return;
      }
      error_code endpoint_ec;
      auto endpoint = socket.remote_endpoint(endpoint_ec);
      // Every socket whose peer address cannot be read counts under "unknown" for the per-address
      // cap.
      std::string remote = endpoint_ec ? std::string("unknown") : endpoint.address().to_string();
      socket.set_option(tcp::no_delay(true), endpoint_ec);
      auto slot = state.limits.open(remote);
      if (!slot) {
        // A refusal writes plain HTTP on the raw socket, which a TLS client cannot read as an
        // answer, and the number of refusals in progress is bounded by kMaxRefusalsInProgress. In
        // either case the socket is just closed.
        if (tls || state.refusing >= server::kMaxRefusalsInProgress) {
          socket.close(endpoint_ec);
        } else {
          server::refuse_connection(state, std::move(socket));
        }
      } else if (tls) {
        server::start_tls_http_session(state, std::move(slot), std::move(socket), ssl_ctx, std::move(remote));
      } else {
        server::start_http_session(state, std::move(slot), std::move(socket), std::move(remote));
      }
      // Accepting again right after each hand-off keeps one accept pending at all times.
      do_accept();
    });
  }

  void begin_shutdown() {
    // Posted to the network context so the shutdown steps run on a network thread, whichever
    // thread asks. The exchange makes a second request, such as a signal after stop, do nothing.
    net::post(ioc, [this] {
      if (shutting_down.exchange(true)) return;
      // Set before the sessions are stopped, so a session that finishes an answer ends the
      // connection instead of reading another request.
      state.draining = true;
      state.app.set_draining(true);
      error_code ec;
      acceptor.close(ec);
      if (signals) signals->cancel(ec);
      state.app.hub().close_all(1001, "server_shutdown");
      for (auto& session : state.live.snapshot()) session->stop();
      // Without the guard, ioc.run returns once no work is left. The deadline still bounds how
      // long live sessions may take.
      work.reset();
      shutdown_deadline = std::chrono::steady_clock::now() + state.options.shutdown_grace;
      poll_shutdown();
    });
  }

  void poll_shutdown() {
    // Checked every 20 ms: with a grace of 10 s, that is at most about 500 checks before the
    // context is stopped with sessions still live.
    if (state.live.count() == 0 || std::chrono::steady_clock::now() >= shutdown_deadline) {
      ioc.stop();
      return;
    }
    shutdown_timer.expires_after(std::chrono::milliseconds(20));
    shutdown_timer.async_wait([this](error_code ec) {
      if (!ec) poll_shutdown();
    });
  }
};

std::size_t default_worker_threads() {
  // hardware_concurrency may report 0, and the floor of 4 covers that case as well as small
  // machines.
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

Server::Server(App& app, ServerOptions options) : impl_(std::make_unique<Impl>(app, std::move(options))) {}

Server::~Server() {
  // Only start() fills threads, so a server driven by run() is not stopped here.
  if (!impl_->threads.empty()) stop();
}

void Server::listen() {
  auto& o = impl_->state.options;
  if (o.tls_cert_file || o.tls_key_file) {
    if (!o.tls_cert_file || !o.tls_key_file) throw std::runtime_error("--tls-cert and --tls-key go together");
    impl_->ssl_ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                               ssl::context::single_dh_use);
    impl_->ssl_ctx.use_certificate_chain_file(*o.tls_cert_file);
    impl_->ssl_ctx.use_private_key_file(*o.tls_key_file, ssl::context::pem);
    impl_->tls = true;
  }
  auto address = net::ip::make_address(o.host);
  tcp::endpoint endpoint(address, o.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(net::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(net::socket_base::max_listen_connections);
  // With port 0 the system picks a port, and this records the one actually bound.
  impl_->port = acceptor.local_endpoint().port();
  impl_->do_accept();
}

std::size_t Server::waiting_requests() const {
  return impl_->state.waiting.load();
}

std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::url() const {
  auto host = impl_->state.options.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(impl_->tls ? "https://" : "http://") + host + ":" + std::to_string(impl_->port);
}

void Server::handle_signals() {
  if (impl_->signals) return;
  impl_->signals.emplace(impl_->ioc, SIGINT, SIGTERM);
  // The wait ends with an error when begin_shutdown cancels the set, and then nothing more is
  // done.
  impl_->signals->async_wait([this](error_code ec, int) {
    if (!ec) shutdown();
  });
}

void Server::run() {
  auto count = std::max<std::size_t>(1, impl_->state.options.threads);
  std::vector<std::thread> workers;
  // The calling thread is one of the count network threads, so only count - 1 threads are spawned.
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : workers) t.join();
  // The workers are joined after the network context has stopped, so application work still queued
  // finishes before run returns.
  impl_->workers.join();
}

void Server::start() {
  // The work guard keeps every network thread running while idle until begin_shutdown resets it.
  impl_->work.emplace(net::make_work_guard(impl_->ioc));
  auto count = std::max<std::size_t>(1, impl_->state.options.threads);
  for (std::size_t i = 0; i < count; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void Server::shutdown() {
  impl_->begin_shutdown();
}

void Server::stop() {
  shutdown();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  // Work that outlived the grace period finishes before the application may go.
  impl_->workers.join();
}

}  // namespace n6::service
