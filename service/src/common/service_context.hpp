// What every feature area shares: the options, the database, the clock, the realtime
// publisher and the server secret. `App` builds one and hands it to each area.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "common/security.hpp"

namespace n6::service {

namespace db {
class Database;
}
class Hub;
class Publisher;

struct ServiceOptions {
  // A SQLite file path, or a PostgreSQL URL ("postgresql://…").
  std::string db;
  // The server secret (sign-in code hashing). Default: beside a SQLite file ("<db>.secret");
  // required with PostgreSQL, and the same file for every process on one database.
  std::filesystem::path secret_path;
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t db_pool_size = 8;
  bool tls = false;  // cookies carry Secure
  security::Argon2Params argon2;
  // Password sign-in protection: failures per account and address together, an account-wide
  // ceiling that holds back only addresses that failed, and failures per address.
  std::size_t account_address_failure_limit = 5;
  std::size_t account_failure_ceiling = 50;
  std::size_t address_failure_limit = 20;
  TimeMs failure_window_ms = 15 * 60 * 1000;
  // Sign-in code protection: failures per address, and an overall ceiling that holds back
  // only addresses that failed.
  std::size_t code_address_limit = 10;
  std::size_t code_failure_ceiling = 1000;
  TimeMs code_window_ms = 60 * 1000;
  std::int64_t code_lock_after = 5;  // failures against one code (sign-in with e-mail and code)
  std::int64_t password_session_ttl_seconds = 30LL * 24 * 3600;
  std::int64_t invitation_ttl_seconds = 7LL * 24 * 3600;
  std::size_t max_field_errors = 100;  // reported in one error answer
  // How long the dental change log answers a pull cursor: a cursor whose next event is older
  // than this has expired and the client rebuilds its replica.
  std::int64_t dental_cursor_retention_seconds = 30LL * 24 * 3600;
};

class ServiceContext {
 public:
  ServiceContext(ServiceOptions options, db::Database& database, Hub& hub, Publisher& publisher,
                 std::vector<unsigned char> secret)
      : options_(std::move(options)),
        db_(database),
        hub_(hub),
        publisher_(publisher),
        secret_(std::move(secret)) {}

  const ServiceOptions& options() const { return options_; }
  db::Database& db() { return db_; }
  Hub& hub() { return hub_; }
  Publisher& publisher() { return publisher_; }

  // Milliseconds since the Unix epoch; tests move it forward to expire sessions and windows.
  TimeMs now() const {
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    return wall + clock_offset_ms_.load();
  }
  void advance_clock(TimeMs ms) { clock_offset_ms_ += ms; }

  // The keyed hash of a sign-in code.
  std::string code_hash(const std::string& code) const { return security::hmac_sha256_hex(secret_, code); }

  void set_draining(bool draining) { draining_ = draining; }
  bool draining() const { return draining_; }

 private:
  ServiceOptions options_;
  db::Database& db_;
  Hub& hub_;
  Publisher& publisher_;
  std::vector<unsigned char> secret_;
  std::atomic<TimeMs> clock_offset_ms_{0};
  std::atomic<bool> draining_{false};
};

}  // namespace n6::service
