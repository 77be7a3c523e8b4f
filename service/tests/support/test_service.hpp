// A real service on loopback for integration tests: a temporary database, the demo
// seed (without its records unless asked), the Beast server on a free port, and helpers to sign in.
//
// The database is a SQLite file in a temporary folder, or, when N6_TEST_POSTGRES_URL names a
// PostgreSQL database, a schema of its own in that database (dropped at the end), so the same
// tests run against both stores.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "db/database.hpp"
#include "demo/seed.hpp"
#include "server/server.hpp"
#include "support/test_client.hpp"

namespace n6::test {

using service::App;
using service::DemoCredentials;
using service::Server;
using service::ServerOptions;
using service::ServiceOptions;

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("n6-service-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter++) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The database of one test: a SQLite file, or a fresh PostgreSQL schema.
class TestDatabase {
 public:
  explicit TestDatabase(const std::filesystem::path& dir) {
    const char* base = std::getenv("N6_TEST_POSTGRES_URL");
    if (!base || !*base) {
      location_ = (dir / "clinic.sqlite").string();
      return;
    }
    std::random_device rd;
    schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(rd()) + std::to_string(rd());
    admin_ = std::make_unique<service::db::Database>(base, 1);
    admin_->acquire()->exec("CREATE SCHEMA " + schema_);
    std::string url = base;
    url += (url.find('?') == std::string::npos ? "?" : "&");
    url += "options=-csearch_path%3D" + schema_;
    location_ = url;
  }
  ~TestDatabase() {
    if (admin_) {
      try {
        admin_->acquire()->exec("DROP SCHEMA " + schema_ + " CASCADE");
      } catch (...) {
      }
    }
  }
  const std::string& location() const { return location_; }
  bool is_postgres() const { return admin_ != nullptr; }

 private:
  std::string location_;
  std::string schema_;
  std::unique_ptr<service::db::Database> admin_;
};

// A signed-in session as the host would hold it.
struct Session {
  std::string token;
  std::string csrf;
  std::string user_id;
  std::string tenant_id;  // from the login result

  std::string cookie_header() const { return "orvane_session=" + token + "; orvane_csrf=" + csrf; }
  Headers headers(const std::string& tenant = {}, bool with_csrf = true) const {
    Headers h{{"Cookie", cookie_header()}};
    if (with_csrf) h.emplace_back("X-CSRF-Token", csrf);
    if (!tenant.empty()) h.emplace_back("X-Tenant-Id", tenant);
    return h;
  }
};

struct TestServiceOptions {
  bool tls = false;
  // The demo clinic without its patients and other records, so tests count only their own rows.
  service::DemoRecords demo_records = service::DemoRecords::None;
  std::function<void(ServiceOptions&)> tweak;
  std::function<void(ServerOptions&)> tweak_server;
};

inline TestServiceOptions with_tls() {
  TestServiceOptions o;
  o.tls = true;
  return o;
}
inline TestServiceOptions with_service(std::function<void(ServiceOptions&)> tweak) {
  TestServiceOptions o;
  o.tweak = std::move(tweak);
  return o;
}

class TestService {
 public:
  explicit TestService(TestServiceOptions opts = {}) {
    ServiceOptions options;
    options.db = database_.location();
    options.secret_path = dir_.path() / "clinic.secret";
    options.argon2 = {1024, 1, 1};  // cheap hashes keep the tests fast under sanitizers
    options.db_pool_size = 6;
    options.tls = opts.tls;
    if (opts.tweak) opts.tweak(options);
    app_ = std::make_unique<App>(options);
    demo_ = service::seed_demo(*app_, {opts.demo_records});
    ServerOptions server_options;
    server_options.threads = 3;
    if (opts.tweak_server) opts.tweak_server(server_options);
    if (opts.tls) {
      auto [cert, key] = write_self_signed_cert(dir_.path());
      server_options.tls_cert_file = cert.string();
      server_options.tls_key_file = key.string();
      endpoint_.ca_file = cert.string();
    }
    server_ = std::make_unique<Server>(*app_, server_options);
    server_->listen();
    server_->start();
    endpoint_.port = server_->port();
    endpoint_.tls = opts.tls;
  }
  ~TestService() { server_->stop(); }

  App& app() { return *app_; }
  Server& server() { return *server_; }
  const DemoCredentials& demo() const { return demo_; }
  const Endpoint& endpoint() const { return endpoint_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  const TestDatabase& database() const { return database_; }

  Response call(const std::string& method, const std::string& target, const Headers& headers = {},
                const std::string& body = {}) {
    Headers h = headers;
    if (!body.empty()) h.emplace_back("Content-Type", "application/json");
    return http(endpoint_, method, target, h, body);
  }

  // The service's endpoint, reached from another loopback source address (127.0.0.2, …).
  Endpoint endpoint_from(const std::string& address) const {
    Endpoint endpoint = endpoint_;
    endpoint.local_address = address;
    return endpoint;
  }
  Response login_from(const std::string& address, const Json& body) {
    return http(endpoint_from(address), "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                body.dump());
  }

  Response login(const Json& body, const Headers& extra = {}) {
    return call("POST", "/api/v1/auth/login", extra, body.dump());
  }

  Session session_from(const Response& response) {
    Session s;
    s.token = response.cookie_value("orvane_session").value_or("");
    s.csrf = response.cookie_value("orvane_csrf").value_or("");
    auto body = response.json();
    s.user_id = body.value("userId", "");
    s.tenant_id = body.value("tenantId", "");
    return s;
  }

  Session sign_in_owner() {
    auto r = login({{"email", demo_.owner_email}, {"password", demo_.owner_password}});
    EXPECT_EQ(r.status, 200) << r.body;
    return session_from(r);
  }

  Session sign_in_employee() {
    auto r = login({{"activationCode", demo_.employee_code}});
    EXPECT_EQ(r.status, 200) << r.body;
    return session_from(r);
  }

 private:
  TempDir dir_;
  TestDatabase database_{dir_.path()};
  std::unique_ptr<App> app_;
  DemoCredentials demo_;
  std::unique_ptr<Server> server_;
  Endpoint endpoint_;
};

// Waits until the hub counts `count` realtime connections of the tenant (the accept is
// asynchronous).
inline void wait_for_connections(App& app, const std::string& tenant, std::size_t count) {
  for (int i = 0; i < 200 && app.hub().connection_count(tenant) < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(app.hub().connection_count(tenant), count);
}

}  // namespace n6::test
