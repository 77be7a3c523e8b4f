/*
 * Turns the process arguments into a CommandLine. Each flag is matched in turn, and its numeric
 * value is range-checked as it is read. After the loop, the rules that join flags are enforced and
 * the defaults are derived: the listen address is split, TLS is switched on, and the thread counts
 * and database pool size are set. Every error throws UsageError. --help returns at once and skips
 * the later checks. print_usage writes the flag summary.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <thread>

#include "db/database.hpp"

namespace n6::service {

namespace {

// Splits at the last colon so that bracketed IPv6 works: "[::1]:8443" gives host "::1" and port
// 8443. A leading colon such as ":80" is rejected. The five-digit limit keeps stoul in range, and
// 99999 passes the digit check but fails the 65535 bound.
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

// from_chars must consume the whole text. "12x" stops early and fails, and an empty string fails
// too. A value beyond long long sets ec, and a value outside low..high fails the bounds. The
// message names both bounds and the flag.
long long parse_number(const std::string& flag, const std::string& text, long long low, long long high) {
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low || value > high)
    throw UsageError(flag + " expects a number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

}  // namespace

void print_usage(std::ostream& out) {
  out << "usage: n6-clinic-service --listen HOST:PORT --db PATH|postgresql://… [--seed demo]\n"
         "                         [--demo-records all|none]\n"
         "                         [--secret-file PATH] [--tls-cert CERT.pem --tls-key KEY.pem]\n"
         "                         [--threads N] [--worker-threads N] [--max-body-bytes N]\n"
         "                         [--max-connections N] [--max-queue-wait-ms N]\n"
         "                         [--max-connections-per-address N]\n"
         "                         [--dental-cursor-retention-seconds N]\n"
         "  --listen HOST:PORT  address to serve on; port 0 picks a free port\n"
         "  --db PATH           SQLite database file, created and migrated when missing\n"
         "  --db postgresql://USER@HOST/DB  a PostgreSQL database (several processes may share it)\n"
         "  --secret-file PATH  the server secret (default beside a SQLite file; needed with PostgreSQL)\n"
         "  --seed demo         create the demo clinic (or reset its credentials) and print them\n"
         "  --demo-records all|none  with --seed demo: whether the clinic gets its demo records\n"
         "                      (patients); default all; none leaves them out (tests that count rows)\n"
         "  --tls-cert, --tls-key  serve https and wss with this certificate and key\n"
         "  --threads N         network threads (default: number of cores, at least 4)\n"
         "  --worker-threads N  threads for the requests' work (default: number of cores, at least 4)\n"
         "  --max-queue-wait-ms N  how long a request may wait for a free worker before it is\n"
         "                      answered 503 SERVICE_BUSY with Retry-After (default 2000)\n"
         "  --dental-cursor-retention-seconds N  how long a dental pull cursor stays usable\n"
         "                      (default 2592000, 30 days)\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine out;
  // Used when --listen is absent and is still checked by split_listen after the loop.
  std::string listen = "127.0.0.1:8080";
  bool have_db = false;
  bool have_threads = false;
  bool have_demo_records = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the consumed value, so the loop never reads it as a flag. A flag given as
    // the last argument throws.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--listen") {
      listen = value();
    } else if (arg == "--db") {
      out.service.db = value();
      have_db = true;
    } else if (arg == "--secret-file") {
      out.service.secret_path = value();
    } else if (arg == "--seed") {
      out.seed = value();
    } else if (arg == "--demo-records") {
      const std::string records = value();
      if (records == "all")
        out.demo.records = DemoRecords::All;
      else if (records == "none")
        out.demo.records = DemoRecords::None;
      else
        throw UsageError("--demo-records expects all or none");
      have_demo_records = true;
    } else if (arg == "--tls-cert") {
      out.server.tls_cert_file = value();
    } else if (arg == "--tls-key") {
      out.server.tls_key_file = value();
    } else if (arg == "--threads") {
      out.server.threads = static_cast<std::size_t>(parse_number(arg, value(), 1, 1024));
      // Recorded because the default thread count is applied only when the flag was absent. Worker
      // threads instead use zero as unset, since a given value is at least 1.
      have_threads = true;
    } else if (arg == "--worker-threads") {
      out.server.worker_threads = static_cast<std::size_t>(parse_number(arg, value(), 1, 1024));
    } else if (arg == "--max-queue-wait-ms") {
      out.server.max_queue_wait = std::chrono::milliseconds(parse_number(arg, value(), 1, 3'600'000));
    } else if (arg == "--max-connections") {
      out.server.max_connections = static_cast<std::size_t>(parse_number(arg, value(), 1, 1 << 20));
    } else if (arg == "--max-connections-per-address") {
      out.server.max_connections_per_address =
          static_cast<std::size_t>(parse_number(arg, value(), 1, 1 << 20));
    } else if (arg == "--dental-cursor-retention-seconds") {
      out.service.dental_cursor_retention_seconds = parse_number(arg, value(), 1, 100LL * 365 * 24 * 3600);
    } else if (arg == "--max-body-bytes") {
      // Accepts 1024 bytes up to 1 << 32, that is 4 GiB.
      out.service.max_body_bytes = static_cast<std::size_t>(parse_number(arg, value(), 1024, 1LL << 32));
    } else if (arg == "--help" || arg == "-h") {
      // Returns before the required-flag checks, so --help works even without --db, and arguments
      // after it are never parsed.
      out.help = true;
      return out;
    } else {
      throw UsageError("unknown argument " + arg);
    }
  }
  // The checks that join flags run after the loop, so the order of the flags does not matter.
  if (!have_db || out.service.db.empty()) throw UsageError("--db PATH is required");
  if (!out.seed.empty() && out.seed != "demo") throw UsageError("the only seed is \"demo\"");
  if (have_demo_records && out.seed.empty()) throw UsageError("--demo-records goes with --seed demo");
  if (!split_listen(listen, out.server.host, out.server.port)) throw UsageError("--listen expects HOST:PORT");
  if (out.server.tls_cert_file.has_value() != out.server.tls_key_file.has_value())
    throw UsageError("--tls-cert and --tls-key go together");
  // A PostgreSQL URL needs an explicit secret file. This is the same rule App enforces when it
  // resolves the secret path.
  if (db::Database::is_postgres_url(out.service.db) && out.service.secret_path.empty())
    throw UsageError("--db postgresql://… needs --secret-file PATH, the same file for every process");
  // Deriving this from the certificate alone is enough, because the check above makes the key
  // present exactly when the certificate is.
  out.service.tls = out.server.tls_cert_file.has_value();
  // hardware_concurrency may return 0, and the max with 4u keeps at least four network threads.
  if (!have_threads) out.server.threads = std::max(4u, std::thread::hardware_concurrency());
  if (out.server.worker_threads == 0) out.server.worker_threads = default_worker_threads();
  // The workers do the database work; the rest is for the odd call from elsewhere.
  out.service.db_pool_size = out.server.worker_threads + 2;
  return out;
}

}  // namespace n6::service
