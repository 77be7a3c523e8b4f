// The contract over real HTTP: status codes, the error envelope, request ids,
// malformed and oversized requests, keep-alive, TLS.
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "common/security.hpp"
#include "db/database.hpp"
#include "support/test_service.hpp"

namespace n6::test {
namespace {

// Checks the whole error envelope in one place: the status, the machine code, a string message, a
// UUID correlationId, a string requestId, an object for details, an array for fieldErrors and the
// JSON content type. Each failing check prints the raw body, so a wrong shape shows what the
// server actually sent.
void expect_envelope(const Response& r, int status, const std::string& code) {
  EXPECT_EQ(r.status, status) << r.body;
  auto body = r.json();
  EXPECT_EQ(body.value("code", ""), code) << r.body;
  EXPECT_TRUE(body["message"].is_string());
  EXPECT_TRUE(service::security::is_uuid(body.value("correlationId", ""))) << r.body;
  EXPECT_TRUE(body["requestId"].is_string());
  EXPECT_TRUE(body["details"].is_object());
  EXPECT_TRUE(body["fieldErrors"].is_array());
  EXPECT_EQ(r.header("content-type").value_or(""), "application/json; charset=utf-8");
}

TEST(Http, HealthLiveAndReady) {
  TestService svc;
  auto live = svc.call("GET", "/api/health/live");
  EXPECT_EQ(live.status, 200);
  EXPECT_EQ(live.json()["status"], "ok");
  EXPECT_EQ(svc.call("GET", "/api/health").status, 200);
  auto ready = svc.call("GET", "/api/health/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.json()["status"], "ready");
}

TEST(Http, RequestIdsAreEchoed) {
  TestService svc;
  const std::string id = service::security::uuid_v4();
  // The same id goes in both headers, so each echo can be compared to one value. An error response
  // must carry the ids in its body too, not only in its headers.
  auto r = svc.call("GET", "/api/health/live", {{"x-request-id", id}, {"x-correlation-id", id}});
  EXPECT_EQ(r.header("x-request-id"), id);
  EXPECT_EQ(r.header("x-correlation-id"), id);
  auto error = svc.call("GET", "/api/v1/nowhere", {{"x-request-id", id}, {"x-correlation-id", id}});
  EXPECT_EQ(error.json()["requestId"], id);
  EXPECT_EQ(error.json()["correlationId"], id);
  // With no incoming x-request-id, the server must make one up, and it must be a UUID.
  auto generated = svc.call("GET", "/api/health/live");
  EXPECT_TRUE(service::security::is_uuid(generated.header("x-request-id").value_or("")));
}

TEST(Http, UnknownRoutesGetNotFound) {
  TestService svc;
  expect_envelope(svc.call("GET", "/api/v1/nowhere"), 404, "NOT_FOUND");
  expect_envelope(svc.call("GET", "/"), 404, "NOT_FOUND");
  // Paths without the /api prefix or without a version segment are unknown routes, not aliases.
  expect_envelope(svc.call("GET", "/v1/auth/session"), 404, "NOT_FOUND");
  expect_envelope(svc.call("GET", "/api/auth/session"), 404, "NOT_FOUND");
  // A known path with the wrong method gets 405, yet its envelope code stays NOT_FOUND. The Allow
  // header names the one method the route takes.
  auto wrong_method = svc.call("DELETE", "/api/v1/auth/login");
  expect_envelope(wrong_method, 405, "NOT_FOUND");
  EXPECT_EQ(wrong_method.header("allow"), "POST");
}

TEST(Http, UnsupportedApiVersionListsSupportedVersions) {
  TestService svc;
  auto r = svc.call("GET", "/api/v2/business-templates");
  expect_envelope(r, 404, "UNSUPPORTED_API_VERSION");
  // The details list only v1, so adding a version means updating this expectation.
  EXPECT_EQ(r.json()["details"]["supportedVersions"], Json::array({"v1"}));
}

TEST(Http, BusinessTemplatesAnswerTheVersionCheck) {
  TestService svc;
  auto r = svc.call("GET", "/api/v1/business-templates");
  ASSERT_EQ(r.status, 200) << r.body;
  auto body = r.json();
  EXPECT_EQ(body["total"], 2);
  EXPECT_EQ(body["offset"], 0);
  EXPECT_EQ(body["limit"], 20);
  EXPECT_EQ(body["templates"][0]["id"], "dental");
  // With a session cookie and no tenant it still answers (no 401 that would drop the session).
  auto owner = svc.sign_in_owner();
  EXPECT_EQ(svc.call("GET", "/api/v1/business-templates", owner.headers()).status, 200);
}

TEST(Http, MalformedJsonAndWrongTypes) {
  TestService svc;
  // Each body below is refused before any field is read: it is truncated JSON, a top-level array,
  // a top-level string, or a string holding bytes that are not valid UTF-8.
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, "{\"email\": "), 400, "VALIDATION_ERROR");
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, "[1,2]"), 400, "VALIDATION_ERROR");
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, "\"text\""), 400, "VALIDATION_ERROR");
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, "{\"a\":\"\xff\xfe\"}"), 400,
                  "VALIDATION_ERROR");
  // Wrong JSON types are reported per field. Email comes first in fieldErrors, so the test can
  // index it as element 0.
  auto typed = svc.call("POST", "/api/v1/auth/login", {}, R"({"email": 12, "password": ["x"]})");
  expect_envelope(typed, 400, "VALIDATION_ERROR");
  auto fields = typed.json()["fieldErrors"];
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]["field"], "email");
  EXPECT_EQ(fields[0]["code"], "invalid_type");
  // A JSON body sent as a form is refused, not guessed.
  auto form = http(svc.endpoint(), "POST", "/api/v1/auth/login",
                   {{"Content-Type", "application/x-www-form-urlencoded"}}, "email=a&password=b");
  expect_envelope(form, 400, "VALIDATION_ERROR");
  // Empty body.
  expect_envelope(
      http(svc.endpoint(), "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}}, ""), 400,
      "VALIDATION_ERROR");
}

TEST(Http, DeeplyNestedJsonIsRefusedWithoutCrashing) {
  TestService svc;
  // Here 200000 opening brackets are followed by as many closing ones. Any login body without an
  // email is already a VALIDATION_ERROR, so what this adds is that parsing the depth neither
  // crashes nor hangs the server.
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, deep), 400, "VALIDATION_ERROR");
  std::string nested_object = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, nested_object), 400, "VALIDATION_ERROR");
}

TEST(Http, ABodyWithThousandsOfBadFieldsGetsAShortAnswer) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  Json overrides = Json::object();
  // This builds 20000 unknown override keys, each of which would produce a field error.
  for (int i = 0; i < 20000; ++i) overrides["unknown." + std::to_string(i)] = 1;
  auto r = svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(svc.demo().dental_tenant_id),
                    Json{{"overrides", overrides}}.dump());
  expect_envelope(r, 400, "VALIDATION_ERROR");
  auto body = r.json();
  // Only 100 field errors are listed, and the rest are counted: 20000 - 100 = 19900 go into
  // omittedFieldErrors. The whole answer must stay under 32 KiB.
  EXPECT_EQ(body["fieldErrors"].size(), 100u);
  EXPECT_EQ(body["details"]["omittedFieldErrors"], 19900);
  EXPECT_LT(r.body.size(), 32u * 1024);
}

TEST(Http, OversizedBodiesGet413) {
  // The body limit is set to 64 KiB, so a 70 KiB email string plus its JSON wrapping is over it.
  TestService svc(with_service([](service::ServiceOptions& o) { o.max_body_bytes = 64 * 1024; }));
  std::string big = "{\"email\":\"" + std::string(70 * 1024, 'a') + "\"}";
  auto r = svc.call("POST", "/api/v1/auth/login", {}, big);
  expect_envelope(r, 413, "PAYLOAD_TOO_LARGE");
  // Chunked, without a length up front.
  HttpConnection conn(svc.endpoint());
  // Two chunks of 40 KiB each are sent. Each one is under the 64 KiB limit, but together they make
  // 80 KiB. So only a running total across chunks can catch this body.
  std::string chunk(40 * 1024, 'b');
  char size_line[32];
  // The chunk size line is written in hex: 40 * 1024 = 40960 is written as a000 followed by CRLF.
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
  std::string raw =
      "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  raw += std::string(size_line) + chunk + "\r\n" + size_line + chunk + "\r\n0\r\n\r\n";
  auto chunked = conn.raw(raw);
  expect_envelope(chunked, 413, "PAYLOAD_TOO_LARGE");
  // The rest of the body is not read, so the server has to close the connection rather than keep
  // it alive.
  EXPECT_EQ(chunked.header("connection"), "close");
  // A body just under the limit is read (and judged on its content).
  std::string fits = "{\"email\":\"" + std::string(60 * 1024, 'a') + "\",\"password\":\"x\"}";
  expect_envelope(svc.call("POST", "/api/v1/auth/login", {}, fits), 400, "VALIDATION_ERROR");
}

TEST(Http, MalformedRequestsGetTheEnvelope) {
  TestService svc;
  {
    HttpConnection conn(svc.endpoint());
    // The request line here has no path or version.
    auto r = conn.raw("GARBAGE\r\n\r\n");
    expect_envelope(r, 400, "VALIDATION_ERROR");
  }
  {
    HttpConnection conn(svc.endpoint());
    auto r = conn.raw("GET /api/health/live HTTP/1.1\r\nHost: x\r\nContent-Length: nope\r\n\r\n");
    expect_envelope(r, 400, "VALIDATION_ERROR");
  }
  {
    HttpConnection conn(svc.endpoint());
    // A single 40 KiB header line gets 431. Its envelope code is still PAYLOAD_TOO_LARGE.
    std::string huge =
        "GET /api/health/live HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(40 * 1024, 'h') + "\r\n\r\n";
    auto r = conn.raw(huge);
    expect_envelope(r, 431, "PAYLOAD_TOO_LARGE");
  }
  // The service is still there.
  EXPECT_EQ(svc.call("GET", "/api/health/live").status, 200);
}

TEST(Http, EndlessChunkFramingIsRefusedLongBeforeTheBodyTimeout) {
  TestServiceOptions opts;
  // Both timeouts are raised to 60 s. An answer in under 10 s must therefore come from a limit on
  // the framing itself, not from a timer.
  opts.tweak_server = [](service::ServerOptions& o) {
    o.header_timeout = std::chrono::seconds(60);
    o.body_timeout = std::chrono::seconds(60);
  };
  TestService svc(opts);
  const std::string head =
      "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  const std::size_t endless = 8 * 1024 * 1024;  // far beyond any limit, and never finished
  struct Case {
    const char* name;
    std::string framing;
  };
  // Each case sends megabytes of framing that never ends: a chunk size line, a chunk extension, or
  // a trailer line after the final zero-size chunk.
  const Case cases[] = {
      {"chunk size line", std::string(endless, '1')},
      {"chunk extension", "5;" + std::string(endless, 'x')},
      {"trailer", "0\r\nX-Trailer: " + std::string(endless, 't')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConnection conn(svc.endpoint());
    auto started = std::chrono::steady_clock::now();
    // The client waits up to 20 s for a reply. The check below then requires the reply to come in
    // under 10 s.
    auto r = conn.raw(head + c.framing, std::chrono::seconds(20));
    expect_envelope(r, 400, "VALIDATION_ERROR");
    EXPECT_EQ(r.header("connection"), "close");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  EXPECT_EQ(svc.call("GET", "/api/health/live").status, 200);
}

TEST(Http, AmbiguousFramingAndHostAreRefused) {
  TestService svc;
  const std::string smuggled = "GET /api/v1/nowhere HTTP/1.1\r\nHost: x\r\n\r\n";
  // The body ends a chunked stream and then carries a second, complete GET request. If the server
  // read the framing differently from the way the test intends, it could serve that hidden GET as
  // a request of its own.
  const std::string chunked_body = "0\r\n\r\n" + smuggled;
  struct Case {
    const char* name;
    std::string request;
    // For each refused case, the server must also close the connection, so any bytes after the
    // refused head are never parsed as a request.
    int status;  // 400 ends the connection; anything else is served
  };
  const Case cases[] = {
      {"a coding other than chunked",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + chunked_body, 400},
      {"chunked, then another coding",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" +
           chunked_body,
       400},
      {"chunked twice",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n" +
           chunked_body,
       400},
      {"a coding other than chunked with a length",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nContent-Length: " +
           std::to_string(chunked_body.size()) + "\r\n\r\n" + chunked_body,
       400},
      {"no Host", "GET /api/health/live HTTP/1.1\r\n\r\n", 400},
      {"two Host headers", "GET /api/health/live HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
      {"HTTP/1.0 needs no Host", "GET /api/health/live HTTP/1.0\r\n\r\n", 200},
      {"chunked, in any case",
       "GET /api/health/live HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConnection conn(svc.endpoint());
    // A 5 s limit keeps a server that says nothing from stalling the loop.
    auto r = conn.raw(c.request, std::chrono::seconds(5));
    if (c.status == 400) {
      expect_envelope(r, 400, "VALIDATION_ERROR");
      EXPECT_EQ(r.header("connection"), "close");
      EXPECT_TRUE(conn.closed_by_server(std::chrono::seconds(5)));
    } else {
      EXPECT_EQ(r.status, c.status) << r.body;
    }
  }
}

TEST(Http, ConnectionsBeyondTheCapsAreRefusedUntilOneCloses) {
  TestServiceOptions opts;
  // At most 3 connections in total and at most 2 per client address. The cases below are chosen so
  // that each cap is hit once.
  opts.tweak_server = [](service::ServerOptions& o) {
    o.max_connections = 3;
    o.max_connections_per_address = 2;
  };
  TestService svc(opts);
  // The client socket is bound to the given loopback address, so the server sees connections
  // coming from distinct peers.
  auto from = [&](const std::string& address) {
    Endpoint endpoint = svc.endpoint();
    endpoint.local_address = address;
    return endpoint;
  };
  const std::string live = "GET /api/health/live HTTP/1.1\r\nHost: x\r\n\r\n";
  auto expect_refused = [&](const std::string& address) {
    SCOPED_TRACE(address);
    HttpConnection conn(from(address));
    auto r = conn.raw(live, std::chrono::seconds(5));
    expect_envelope(r, 503, "RATE_LIMITED");
    EXPECT_EQ(r.json()["message"], "Too many connections");
    EXPECT_EQ(r.header("retry-after"), "1");
    EXPECT_TRUE(conn.closed_by_server(std::chrono::seconds(5)));
  };

  // 127.0.0.2 fills its share with a keep-alive connection and a realtime one.
  auto first = std::make_unique<HttpConnection>(from("127.0.0.2"));
  auto login =
      first->request("POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                     Json{{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}}.dump());
  ASSERT_EQ(login.status, 200) << login.body;
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection realtime(from("127.0.0.2"), "/api/realtime?tenantId=" + dental,
                        {{"Cookie", svc.session_from(login).cookie_header()}});
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       svc.app().hub().connection_count(dental) == 0 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(svc.app().hub().connection_count(dental), 1u);
  expect_refused("127.0.0.2");
  // Another address still has room below the overall cap, which it then fills.
  HttpConnection other(from("127.0.0.3"));
  EXPECT_EQ(other.request("GET", "/api/health/live").status, 200);
  expect_refused("127.0.0.4");
  // A refused connection takes no slot, so the one already admitted keeps being served.
  EXPECT_EQ(other.request("GET", "/api/health/live").status, 200);

  // A closed connection frees its slot (the server notices the close a moment later).
  first.reset();
  int status = 0;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       status != 200 && std::chrono::steady_clock::now() < deadline;) {
    HttpConnection conn(from("127.0.0.4"));
    status = conn.raw(live, std::chrono::seconds(5)).status;
  }
  EXPECT_EQ(status, 200);
}

// A sign-in writes its session: while the test holds the database's write lock, it waits (up
// to the busy timeout of 5 s) and cannot finish.
std::string sign_in_request(const TestService& svc) {
  const std::string body =
      Json{{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}}.dump();
  // Content-Length is written exactly, so request.size() is the number of bytes the server reads
  // for the whole request.
  return "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Waits until the server (in this process) has read `count` bytes from the connection whose
// client end is at `client_port`: what its socket received, less what still waits there.
bool wait_until_server_read(std::uint16_t client_port, std::uint64_t count) {
  // This scans the process's own descriptors. Descriptors that are not sockets, or not IPv4, fail
  // getpeername or the family check and are skipped. The socket whose peer port is the client's
  // port is the server's accepted end.
  auto read_by_server = [&]() -> std::optional<std::uint64_t> {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      int fd = std::atoi(entry.path().filename().c_str());
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
          ntohs(peer.sin_port) != client_port)
        continue;
      tcp_info info{};
      socklen_t info_length = sizeof info;
      int unread = 0;
      if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_length) != 0 ||
          ::ioctl(fd, FIONREAD, &unread) != 0)
        continue;
      // TCP_INFO gives the total bytes received on the socket, and FIONREAD gives the bytes still
      // queued. For example, 300 received with 0 queued means the server has read all 300.
      return info.tcpi_bytes_received - static_cast<std::uint64_t>(unread);
    }
    return std::nullopt;
  };
  // This polls every 2 ms for up to 5 s and succeeds only on an exact match. If no matching socket
  // is found, nullopt is returned, which never equals the count.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(2)))
    if (read_by_server() == count) return true;
  return false;
}

// Holds up every sign-in's database write until released: SQLite's one write lock, or on
// PostgreSQL a lock on the sessions table that every sign-in writes to.
class SignInBlocker {
 public:
  // db_ is declared before lease_, so it is built first and the lease can be taken from it in the
  // same initializer list. The transaction opened here holds its lock until release().
  explicit SignInBlocker(const TestService& svc) : db_(svc.database().location(), 1), lease_(db_.acquire()) {
    lease_->exec(svc.database().is_postgres() ? "BEGIN; LOCK TABLE sessions IN EXCLUSIVE MODE"
                                              : "BEGIN IMMEDIATE");
  }
  // Rolling back ends the transaction and drops its lock, so the sign-ins that were waiting can
  // write.
  void release() { lease_->exec("ROLLBACK"); }

 private:
  service::db::Database db_;
  service::db::Database::Lease lease_;
};

TEST(Http, ARequestWaitingForTheDatabaseDoesNotStallOtherConnections) {
  TestServiceOptions opts;
  // One network thread: a request handled on it would hold up every other connection.
  opts.tweak_server = [](service::ServerOptions& o) { o.threads = 1; };
  TestService svc(opts);
  const std::string live = "GET /api/health/live HTTP/1.1\r\nHost: x\r\n\r\n";
  HttpConnection other(svc.endpoint());
  // This connection is opened and used before the lock is taken, so it is already established when
  // the timing below is measured.
  ASSERT_EQ(other.request("GET", "/api/health/live").status, 200);

  SignInBlocker writer(svc);
  HttpConnection signing_in(svc.endpoint());
  const auto request = sign_in_request(svc);
  ASSERT_TRUE(signing_in.send(request));
  // This makes sure the server has the whole sign-in before the timing starts. Otherwise the other
  // request could be answered only because the sign-in had not arrived yet.
  ASSERT_TRUE(wait_until_server_read(signing_in.local_port(), request.size()));
  // The server has the sign-in; another connection is answered meanwhile.
  auto started = std::chrono::steady_clock::now();
  auto answer = other.raw(live, std::chrono::seconds(2));
  EXPECT_EQ(answer.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // The sign-in was still waiting, and finishes once the lock is gone.
  EXPECT_EQ(signing_in.read_response(std::chrono::milliseconds(100)).status, 0);
  writer.release();
  EXPECT_EQ(signing_in.read_response(std::chrono::seconds(10)).status, 200);
}

TEST(Http, ShutdownWaitsForARequestInFlight) {
  auto svc = std::make_unique<TestService>();
  SignInBlocker writer(*svc);
  auto signing_in = std::make_unique<HttpConnection>(svc->endpoint());
  const auto request = sign_in_request(*svc);
  ASSERT_TRUE(signing_in->send(request));
  ASSERT_TRUE(wait_until_server_read(signing_in->local_port(), request.size()));
  // stop() runs on its own thread because it waits for the blocked sign-in. It would never return
  // before release() if called here.
  std::thread stopper([&] { svc->server().stop(); });
  // Once the listener is closed the shutdown is under way, with the sign-in still waiting.
  auto refused = [&] {
    try {
      HttpConnection probe(svc->endpoint());
      return false;
    } catch (const std::runtime_error&) {
      return true;
    }
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!refused() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(refused());
  writer.release();
  auto signed_in = signing_in->read_response(std::chrono::seconds(10));
  EXPECT_EQ(signed_in.status, 200) << signed_in.body;
  // A response finished during shutdown tells the client the connection is closing.
  EXPECT_EQ(signed_in.header("connection"), "close");
  // The client end is closed before the stopper thread is joined.
  signing_in.reset();
  stopper.join();
}

TEST(Http, KeepAliveServesManyRequestsOnOneConnection) {
  TestService svc;
  HttpConnection conn(svc.endpoint());
  // Twenty requests on one socket must all succeed without the server asking to close.
  for (int i = 0; i < 20; ++i) {
    auto r = conn.request("GET", "/api/health/live");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.header("connection"), "close");
  }
  // An error response does not end the keep-alive connection; the next request on it is still
  // served.
  auto error = conn.request("GET", "/api/v1/nowhere");
  EXPECT_EQ(error.status, 404);
  EXPECT_EQ(conn.request("GET", "/api/health/live").status, 200);
}

TEST(Http, HeadAndOptions) {
  TestService svc;
  HttpConnection conn(svc.endpoint());
  auto head = conn.request("HEAD", "/api/health/live");
  EXPECT_EQ(head.status, 200);
  // HEAD returns the status without a body.
  EXPECT_TRUE(head.body.empty());
  auto options = conn.request("OPTIONS", "/api/v1/auth/login");
  EXPECT_EQ(options.status, 204);
  EXPECT_NE(options.header("allow").value_or("").find("POST"), std::string::npos);
}

TEST(Http, SlowAndIdleConnectionsAreClosedAfterTheirTimeouts) {
  TestServiceOptions opts;
  opts.tweak_server = [](service::ServerOptions& o) {
    o.header_timeout = std::chrono::milliseconds(300);
    o.idle_timeout = std::chrono::milliseconds(300);
  };
  TestService svc(opts);
  // A request whose headers never finish.
  HttpConnection slow(svc.endpoint());
  // These headers lack the final blank line, so they never finish. Status 0 means no response came
  // within 5 s.
  auto partial = slow.raw("GET /api/health/live HTTP/1.1\r\nHost: x\r\n", std::chrono::seconds(5));
  EXPECT_EQ(partial.status, 0);
  // A keep-alive connection left idle after a request.
  HttpConnection idle(svc.endpoint());
  EXPECT_EQ(idle.request("GET", "/api/health/live").status, 200);
  // After its one request this connection sits unused, and the 300 ms idle timeout closes it.
  EXPECT_TRUE(idle.closed_by_server(std::chrono::seconds(5)));
  // Meanwhile others are served.
  EXPECT_EQ(svc.call("GET", "/api/health/live").status, 200);
}

TEST(Http, GracefulShutdownFinishesAndClosesKeepAliveConnections) {
  auto svc = std::make_unique<TestService>();
  HttpConnection conn(svc->endpoint());
  EXPECT_EQ(conn.request("GET", "/api/health/live").status, 200);
  auto started = std::chrono::steady_clock::now();
  // With only an idle keep-alive connection open, stop() must return within 5 s and close that
  // connection.
  svc->server().stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(conn.closed_by_server(std::chrono::seconds(2)));
}

TEST(Tls, HttpsServesTheContractAndMarksCookiesSecure) {
  TestService svc(with_tls());
  auto live = svc.call("GET", "/api/health/live");
  EXPECT_EQ(live.status, 200);
  auto login = svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}});
  ASSERT_EQ(login.status, 200) << login.body;
  // Over TLS, the session cookie must be Secure and HttpOnly. The CSRF cookie is checked only for
  // Secure.
  auto session_cookie = login.set_cookie("orvane_session").value_or("");
  EXPECT_NE(session_cookie.find("; Secure"), std::string::npos);
  EXPECT_NE(session_cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(login.set_cookie("orvane_csrf").value_or("").find("; Secure"), std::string::npos);
  auto session = svc.session_from(login);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", session.headers()).status, 200);
  // Plain HTTP to the TLS port gets nothing.
  Endpoint plain = svc.endpoint();
  plain.tls = false;
  HttpConnection conn(plain);
  // A plain-text request to the TLS port gets no HTTP response at all; status 0 means nothing
  // parseable came back within 3 s.
  auto r = conn.raw("GET /api/health/live HTTP/1.1\r\nHost: x\r\n\r\n", std::chrono::seconds(3));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace n6::test
