#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for integration tests: one thread per connection, keep-alive,
// a handler per request (which may block, e.g. on a Gate), and a record of what arrived.
// Beast stays in test_http_server.cpp (the test support library), out of every test that uses it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_gate.h"

namespace n6::host::testing {

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, in order
  std::string body;

  // The value of the first header of that (lower-case) name, or nullopt.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

struct Reply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, repeats allowed
  std::string body;
  // Sent byte for byte instead, then the connection closes (answers no real server would give).
  std::optional<std::string> raw = std::nullopt;
};

using Handler = std::function<Reply(const SeenRequest&)>;

class TestHttpServer {
 public:
  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  unsigned short port() const;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::vector<SeenRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace n6::host::testing
