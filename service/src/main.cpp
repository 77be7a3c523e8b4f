// n6-clinic-service: the reference clinic service.
//   n6-clinic-service --listen HOST:PORT --db PATH [--seed demo] [--tls-cert PEM --tls-key PEM]
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "app.hpp"
#include "seed.hpp"
#include "server.hpp"

namespace {

void usage(std::ostream& out) {
  out << "usage: n6-clinic-service --listen HOST:PORT --db PATH [--seed demo]\n"
         "                         [--tls-cert CERT.pem --tls-key KEY.pem] [--threads N]\n"
         "                         [--worker-threads N]\n"
         "                         [--max-body-bytes N] [--max-connections N]\n"
         "                         [--max-connections-per-address N]\n"
         "  --listen HOST:PORT  address to serve on; port 0 picks a free port\n"
         "  --db PATH           SQLite database file, created and migrated when missing\n"
         "  --seed demo         create the demo clinic (or reset its credentials) and print them\n"
         "  --tls-cert, --tls-key  serve https and wss with this certificate and key\n";
}

// Splits at the last colon so an IPv6 host keeps its colons: "[::1]:8080" gives host "::1" and
// port 8080. An empty host, a port that is empty, non-digit or longer than five digits, or one
// above 65535 is refused; the digit check keeps stoul from throwing.
bool split_listen(const std::string& text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  unsigned long value = std::stoul(digits);
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

// Parses arguments into service and server options, checks them, optionally seeds the demo clinic,
// then serves until stopped; exits 0 on a normal stop, 1 on a runtime error and 2 on bad
// arguments.
int main(int argc, char** argv) {
  using namespace n6::service;
  ServiceOptions service_options;
  ServerOptions server_options;
  std::string listen = "127.0.0.1:8080";
  std::string seed;
  bool have_db = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as this option's value and advances i past it; with none left the
    // process exits with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "n6-clinic-service: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--listen") {
      listen = value();
    } else if (arg == "--db") {
      service_options.db_path = value();
      have_db = true;
    } else if (arg == "--seed") {
      seed = value();
    } else if (arg == "--tls-cert") {
      server_options.tls_cert_file = value();
    } else if (arg == "--tls-key") {
      server_options.tls_key_file = value();
    } else if (arg == "--threads") {
      // atoi gives 0 for non-numeric text, so counts below 1 become 1; --max-body-bytes is held to
      // at least 1024 the same way.
      server_options.threads = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--worker-threads") {
      server_options.worker_threads = static_cast<std::size_t>(std::max(1, std::atoi(value().c_str())));
    } else if (arg == "--max-connections") {
      server_options.max_connections = static_cast<std::size_t>(std::max(1LL, std::atoll(value().c_str())));
    } else if (arg == "--max-connections-per-address") {
      server_options.max_connections_per_address =
          static_cast<std::size_t>(std::max(1LL, std::atoll(value().c_str())));
    } else if (arg == "--max-body-bytes") {
      service_options.max_body_bytes =
          static_cast<std::size_t>(std::max(1024LL, std::atoll(value().c_str())));
    } else if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    } else {
      std::cerr << "n6-clinic-service: unknown argument " << arg << "\n";
      usage(std::cerr);
      return 2;
    }
  }
  // Checks run only after the whole loop, so options may come in any order and a later repeat
  // overrides an earlier one.
  if (!have_db) {
    std::cerr << "n6-clinic-service: --db PATH is required\n";
    usage(std::cerr);
    return 2;
  }
  if (!seed.empty() && seed != "demo") {
    std::cerr << "n6-clinic-service: the only seed is \"demo\"\n";
    return 2;
  }
  if (!split_listen(listen, server_options.host, server_options.port)) {
    std::cerr << "n6-clinic-service: --listen expects HOST:PORT\n";
    return 2;
  }
  // A certificate without its key, or a key without its certificate, is refused.
  if (server_options.tls_cert_file.has_value() != server_options.tls_key_file.has_value()) {
    std::cerr << "n6-clinic-service: --tls-cert and --tls-key go together\n";
    return 2;
  }
  service_options.tls = server_options.tls_cert_file.has_value();
  // A thread count of exactly 4 is raised to the hardware concurrency when that is larger;
  // hardware_concurrency may return 0, which max keeps at 4.
  if (server_options.threads == 4) server_options.threads = std::max(4u, std::thread::hardware_concurrency());
  // A worker count of 0 falls back to default_worker_threads(); --worker-threads itself can never
  // set 0.
  if (server_options.worker_threads == 0) server_options.worker_threads = default_worker_threads();
  // The workers do the database work; the rest is for the odd call from elsewhere.
  service_options.db_pool_size = server_options.worker_threads + 2;

  // Any std::exception from building the app, seeding, listening or serving prints its message and
  // exits with status 1.
  try {
    App app(service_options);
    // Seeding runs on the app before the server is built, so the credentials print before the
    // listening line.
    if (seed == "demo") {
      auto demo = seed_demo(app);
      if (demo.existed) std::cout << "demo clinic exists; its credentials were reset\n";
      std::cout << "demo owner: " << demo.owner_email << " " << demo.owner_password << "\n"
                << "demo employee code: " << demo.employee_code << "\n"
                << "demo invitation token: " << demo.invitation_token << "\n"
                << std::flush;
    }
    Server server(app, server_options);
    // Once listening, the URL is printed; run returns only when serving ends, after which
    // "stopped" is logged.
    server.listen();
    server.handle_signals();
    std::cout << "listening on " << server.url() << std::endl;
    server.run();
    std::cerr << "n6-clinic-service: stopped\n";
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
