// api_request against a real HTTP server on 127.0.0.1: where requests go, what they carry, what
// the response does to the session, and how failures are reported.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host_fixture.h"
#include "session/session_file.h"
#include "test_http_server.h"
#include "transport/base64.h"

namespace n6::host {
namespace {

using Json = nlohmann::json;
using testing::Gate;
using testing::HostDirs;
using testing::HostOptions;
using testing::HostRun;
using testing::Reply;
using testing::SeenRequest;
using testing::TestHttpServer;

// Builds the record the client hands to api_request: body text defaults to null and base64 is off.
// Tests edit fields of the result for the base64 and missing-field cases.
Json request_record(std::string method, std::string url, Json headers = Json::object(),
                    Json body_text = nullptr) {
  return Json{{"method", std::move(method)},      {"url", std::move(url)}, {"headers", std::move(headers)},
              {"bodyText", std::move(body_text)}, {"bodyBase64", nullptr}, {"bodyIsBase64", false}};
}

// A server whose answers the test chooses, and a host pointed at it.
class ApiRequest : public ::testing::Test {
 protected:
  // Server threads call answer for every request, which is why reply_ and handler_ sit behind
  // mutex_.
  ApiRequest() : server_([this](const SeenRequest& seen) { return answer(seen); }) {}

  // The HostRun is built on first use with api_origin set to the server's origin + "/api". Options
  // passed after that are ignored, and the first options are kept for restart.
  HostRun& host(HostOptions options = {}) {
    if (!run_) {
      options.api_origin = server_.origin() + "/api";
      options_ = options;
      run_ = std::make_unique<HostRun>(dirs_.data.path(), dirs_.config.path(), options);
    }
    return *run_;
  }
  // The program stops and starts again on the same data directory.
  HostRun& restart() {
    // The old run is destroyed before the new one reads the same data and config folders.
    run_.reset();
    run_ = std::make_unique<HostRun>(dirs_.data.path(), dirs_.config.path(), options_);
    return *run_;
  }

  // Every request goes through the "api_request" command wrapped as {"request": record}.
  Result<Json> send(const Json& record) { return host().call("api_request", Json{{"request", record}}); }
  Result<Json> send(std::string method, std::string url, Json headers = Json::object(), Json body = nullptr) {
    return send(request_record(std::move(method), std::move(url), std::move(headers), std::move(body)));
  }

  // Answers the next requests with these cookies.
  void sign_in(std::string session, std::string csrf) {
    // The login reply sets both cookies. Afterwards the reply goes back to a default Reply, so
    // later requests do not set them again.
    set_reply({200,
               {{"Set-Cookie", "orvane_session=" + session + "; Path=/; HttpOnly"},
                {"Set-Cookie", "orvane_csrf=" + csrf + "; Path=/"}},
               "{}"});
    // ASSERT_TRUE in this void helper returns from sign_in only, not from the calling test.
    ASSERT_TRUE(send("POST", "/api/auth/login"));
    set_reply({});
  }

  void set_reply(Reply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  // Once set, the handler takes precedence over reply_.
  void set_handler(std::function<Reply(const SeenRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  // Gives an empty SeenRequest when nothing has been received.
  SeenRequest last_request() const {
    auto seen = server_.requests();
    return seen.empty() ? SeenRequest{} : seen.back();
  }
  std::size_t request_count() const { return server_.requests().size(); }

  // The cookie values the host stores in its session file, taken from a snapshot of its cookie
  // state.
  PersistedCookies persisted() { return host().state().cookies.snapshot().persisted; }

 private:
  // The handler is copied under the lock and called after the lock is released. A handler blocked
  // on a Gate therefore holds no lock, and other requests and set_reply go on.
  Reply answer(const SeenRequest& seen) {
    std::function<Reply(const SeenRequest&)> handler;
    {
      std::lock_guard lock(mutex_);
      if (!handler_) return reply_;
      handler = handler_;
    }
    return handler(seen);
  }

  // Declaration order matters: the members answer reads come before server_, so they are built
  // before the server can call it and destroyed after it. run_ is last, so the host stops before
  // the server.
  HostDirs dirs_;
  std::mutex mutex_;
  Reply reply_;
  std::function<Reply(const SeenRequest&)> handler_;
  TestHttpServer server_;
  HostOptions options_;
  std::unique_ptr<HostRun> run_;

 protected:
  TestHttpServer& server() { return server_; }
  const HostDirs& dirs() const { return dirs_; }
};

TEST_F(ApiRequest, ClientAddressesAreReducedToPathAndQueryOnTheApiBase) {
  struct Case {
    const char* url;
    const char* target;
  };
  // Origin, credentials and fragment are dropped and the /api prefix is added when missing;
  // "/apiv1" counts as /api plus v1. Spaces become %20, a lone % becomes %25, existing %xx escapes
  // stay as they are, and dot segments are resolved.
  const Case cases[] = {
      {"https://elsewhere.example:8443/api/v1/patients?page=2", "/api/v1/patients?page=2"},
      {"http://user:pw@127.0.0.2/v1/x#top", "/api/v1/x"},
      {"/api", "/api/"},
      {"/api/", "/api/"},
      {"v1/ping", "/api/v1/ping"},
      {"/v1/ping", "/api/v1/ping"},
      {"/api/v1/ping", "/api/v1/ping"},
      {"/apiv1/ping", "/api/v1/ping"},
      {"/v1/search?q=%D8%A7&sort=name", "/api/v1/search?q=%D8%A7&sort=name"},
      {"/v1/a b?q=c d", "/api/v1/a%20b?q=c%20d"},
      {"/v1/x#frag", "/api/v1/x"},
      {"/v1/100%?x=5%", "/api/v1/100%25?x=5%25"},
      {"/v1/./a/../b", "/api/v1/b"},
      {"?only=query", "/api/?only=query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto answer = send("GET", c.url);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(last_request().target, c.target);
  }
}

TEST_F(ApiRequest, PathsThatLeaveTheApiBaseAreRefusedBeforeSending) {
  // Each path climbs above /api, including through %2e%2e in either case; request_count 0 below
  // shows none reached the server.
  const char* urls[] = {"/api/../admin",   "/../admin",  "/api/%2e%2e/admin",
                        "/v1/%2E%2E/../x", "v1/../../x", "http://h/api/../../etc"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    auto answer = send("GET", url);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "REQUEST_REFUSED: invalid URL: the path leads out of the API base");
  }
  EXPECT_EQ(request_count(), 0u);
}

TEST_F(ApiRequest, RefusalsBeforeSendingChangeNothing) {
  sign_in("s1", "c1");
  const std::size_t sent_before = request_count();
  struct Case {
    Json record;
    const char* error;
  };
  // The '*' at offset 3 is outside the base64 alphabet.
  Json bad_base64 = request_record("POST", "/v1/x");
  bad_base64["bodyIsBase64"] = true;
  bad_base64["bodyBase64"] = "aGk*";
  Json bad_length = bad_base64;
  // Three characters, not a whole base64 group.
  bad_length["bodyBase64"] = "aGk";
  Json missing_url = request_record("GET", "/v1/x");
  missing_url.erase("url");
  // A header value that is a number, not a string.
  Json headers_not_texts = request_record("GET", "/v1/x", Json{{"X-A", 5}});
  const Case cases[] = {
      {request_record("GE T", "/v1/x"), "unsupported method: GE T"},
      {request_record("", "/v1/x"), "unsupported method: "},
      {request_record("GET", "/v1/x", Json{{"Bad Name", "v"}}), "invalid HTTP header name"},
      {request_record("GET", "/v1/x", Json{{"X-Line", "a\r\nInjected: 1"}}), "failed to parse header value"},
      {request_record("GET", "/v1/x", Json{{"X-Del", "a\x7f"}}), "failed to parse header value"},
      {bad_base64, "Invalid symbol 42, offset 3."},
      {bad_length, "Invalid input length."},
      {missing_url, "invalid args for command `api_request`: missing field `url`"},
      {headers_not_texts,
       "invalid args for command `api_request`: invalid type for `headers`: expected a map of strings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    auto answer = send(c.record);
    ASSERT_FALSE(answer);
    // Refusals of the host's own are marked so that the client does not try them again.
    EXPECT_EQ(answer.error(), "REQUEST_REFUSED: " + std::string(c.error));
  }
  // Refusals reach no server and leave the jar, the persisted values and the readable cookies as
  // sign_in left them.
  EXPECT_EQ(request_count(), sent_before);
  EXPECT_EQ(persisted().session, "s1");
  EXPECT_EQ(persisted().csrf, "c1");
  EXPECT_EQ(host().call("session_status").value()["readableCookies"], (Json{{"orvane_csrf", "c1"}}));
}

TEST_F(ApiRequest, ClientCookieHeaderIsDroppedAndTheJarsCookiesAreSent) {
  sign_in("s1", "c1");
  // The tab shows header values may contain a tab while CR LF in the refusal cases may not.
  ASSERT_TRUE(send("GET", "/v1/me", Json{{"Cookie", "orvane_session=forged"}, {"X-Tab", "a\tb"}}));
  const SeenRequest seen = last_request();
  const std::string cookies = seen.header("cookie").value_or("");
  EXPECT_NE(cookies.find("orvane_session=s1"), std::string::npos) << cookies;
  EXPECT_EQ(cookies.find("forged"), std::string::npos) << cookies;
  EXPECT_EQ(seen.header("x-tab"), "a\tb");
}

TEST_F(ApiRequest, CsrfHeaderGoesOnUnsafeMethodsOnlyAndNeverOverTheClients) {
  sign_in("s1", "c1");
  struct Case {
    const char* method;
    Json headers;
    std::optional<std::string> expected;
  };
  // The jar's CSRF value goes on POST, DELETE and PATCH but not on GET, HEAD or OPTIONS. A client
  // X-CSRF-Token is sent as given, not replaced.
  const Case cases[] = {
      {"POST", Json::object(), "c1"},
      {"DELETE", Json::object(), "c1"},
      {"PATCH", Json::object(), "c1"},
      {"GET", Json::object(), std::nullopt},
      {"HEAD", Json::object(), std::nullopt},
      {"OPTIONS", Json::object(), std::nullopt},
      {"POST", Json{{"X-CSRF-Token", "client-value"}}, "client-value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    ASSERT_TRUE(send(c.method, "/v1/x", c.headers));
    EXPECT_EQ(last_request().header("x-csrf-token"), c.expected);
  }
}

TEST_F(ApiRequest, BodiesAreSentAsTextOrDecodedBase64AndReturnedAsBase64) {
  // The server echoes the body back, so each response body shows what was sent; response bodies
  // always return as base64.
  set_handler([](const SeenRequest& seen) { return Reply{200, {}, "echo:" + seen.body}; });
  auto text = send("POST", "/v1/echo", Json::object(), "name=Sara&x=1");
  ASSERT_TRUE(text);
  EXPECT_EQ(last_request().body, "name=Sara&x=1");
  EXPECT_EQ(text.value()["bodyBase64"], encode_base64("echo:name=Sara&x=1"));

  Json binary = request_record("PUT", "/v1/blob");
  binary["bodyIsBase64"] = true;
  binary["bodyBase64"] = encode_base64(std::string("\x00\x01\xff\x10", 4));
  // bodyText is ignored when bodyIsBase64 is true.
  binary["bodyText"] = "ignored";
  ASSERT_TRUE(send(binary));
  EXPECT_EQ(last_request().body, std::string("\x00\x01\xff\x10", 4));

  set_handler([](const SeenRequest&) { return Reply{204, {}, ""}; });
  auto empty = send("DELETE", "/v1/x");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value()["status"], 204);
  EXPECT_EQ(empty.value()["bodyBase64"], "");
  EXPECT_EQ(last_request().body, "");
}

// Names are lower-cased and the last of a repeated name wins. A value with bytes above ASCII comes
// back empty, a tab is kept, content-length is the server's own, and Set-Cookie and Cookie never
// reach the client.
TEST_F(ApiRequest, ResponseHeadersByLowerCaseNameLastValueWins) {
  set_reply({200,
             {{"X-Repeated", "first"},
              {"X-Repeated", "second"},
              {"X-Binary", "caf\xc3\xa9"},
              {"X-Tabbed", "a\tb"},
              {"Set-Cookie", "theme=dark"},
              {"Cookie", "odd=1"}},
             "ok"});
  auto answer = send("GET", "/v1/x");
  ASSERT_TRUE(answer);
  const Json& headers = answer.value()["headers"];
  EXPECT_EQ(headers["x-repeated"], "second");
  EXPECT_EQ(headers["x-binary"], "");
  EXPECT_EQ(headers["x-tabbed"], "a\tb");
  EXPECT_EQ(headers["content-length"], "2");
  EXPECT_FALSE(headers.contains("set-cookie"));
  EXPECT_FALSE(headers.contains("cookie"));
  EXPECT_EQ(answer.value()["status"], 200);
  EXPECT_EQ(answer.value()["bodyBase64"], "b2s=");
}

TEST_F(ApiRequest, ReadableCookiesFollowEverySpellingOfDeletion) {
  host();
  struct Case {
    const char* set_cookie;
    std::optional<std::string> csrf_after;  // persisted and readable
  };
  // The cases run in order on one host, each starting from the state the one before left.
  // Max-Age=0 deletes in any case, with spaces or leading zeros. Expires in the past, Max-Age=-1
  // and Max-Age=10 keep the value, and a bare name without "=" changes nothing, so "u" stays.
  const Case cases[] = {
      {"orvane_csrf=abc; Path=/", "abc"},
      {"orvane_csrf=; Max-Age=0", std::nullopt},
      {"orvane_csrf = spaced ; Path=/", "spaced"},
      {"orvane_csrf=x; MAX-AGE=0", std::nullopt},
      {"orvane_csrf=y", "y"},
      {"orvane_csrf=x; Max-Age= 0", std::nullopt},
      {"orvane_csrf=z; Path=/", "z"},
      {"orvane_csrf=x; Max-Age=00", std::nullopt},
      {"orvane_csrf=w; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "w"},
      {"orvane_csrf=v; Max-Age=10", "v"},
      {"orvane_csrf=u; Max-Age=-1", "u"},
      {"orvane_csrf", "u"},  // no "=": ignored
      {"orvane_csrf=x;max-age=0;Path=/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set_cookie);
    set_reply({200, {{"Set-Cookie", c.set_cookie}}, ""});
    auto answer = send("GET", "/v1/x");
    ASSERT_TRUE(answer);
    const Json& readable = answer.value()["readableCookies"];
    if (c.csrf_after) {
      EXPECT_EQ(readable.value("orvane_csrf", "<absent>"), *c.csrf_after);
    } else {
      EXPECT_FALSE(readable.contains("orvane_csrf"));
    }
    // The persisted CSRF value tracks the readable one in every case.
    EXPECT_EQ(persisted().csrf, c.csrf_after);
  }
  // Any other cookie: readable, never persisted.
  set_reply({200, {{"Set-Cookie", "theme=dark; Path=/"}, {"Set-Cookie", "lang=ar"}}, ""});
  // Cookies other than the session and CSRF ones show up as readable but are never persisted;
  // theme is then deleted while lang stays.
  auto set = send("GET", "/v1/x");
  EXPECT_EQ(set.value()["readableCookies"], (Json{{"lang", "ar"}, {"theme", "dark"}}));
  set_reply({200, {{"Set-Cookie", "theme=; Max-Age=0"}}, ""});
  EXPECT_EQ(send("GET", "/v1/x").value()["readableCookies"], (Json{{"lang", "ar"}}));
}

TEST_F(ApiRequest, SessionCookieIsPersistedButNeverShown) {
  // An HttpOnly session cookie appears neither in readableCookies nor in the returned headers, yet
  // is persisted.
  set_reply({200, {{"Set-Cookie", "orvane_session=secret-value; Path=/; HttpOnly"}}, ""});
  auto answer = send("POST", "/v1/auth/login");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value()["readableCookies"], Json::object());
  EXPECT_EQ(answer.value()["headers"].dump().find("secret-value"), std::string::npos);
  EXPECT_EQ(persisted().session, "secret-value");
  // Saved for the next start, and sent again from the jar after it.
  HostRun& after = restart();
  EXPECT_EQ(after.call("session_status").value()["hasSession"], true);
  ASSERT_TRUE(send("GET", "/v1/me"));
  EXPECT_NE(last_request().header("cookie").value_or("").find("orvane_session=secret-value"),
            std::string::npos);
}

TEST_F(ApiRequest, ResponseDeletingBothCookiesRemovesTheSessionFile) {
  sign_in("s1", "c1");
  const auto file = session_file_path(dirs().data.path());
  ASSERT_TRUE(std::filesystem::exists(file));
  // With both cookies deleted, nothing remains to save and the session file is removed.
  set_reply(
      {200, {{"Set-Cookie", "orvane_session=; Max-Age=0"}, {"Set-Cookie", "orvane_csrf=; Max-Age=0"}}, ""});
  ASSERT_TRUE(send("POST", "/v1/auth/logout"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ApiRequest, UnauthorizedClearsALiveSessionExceptOnSignIn) {
  struct Case {
    const char* what;
    bool signed_in;
    const char* url;
    bool clears;
  };
  // Each case builds its own folders, server and HostRun so no state carries over. A 401 clears
  // only with a live session and a path not containing auth/login.
  const Case cases[] = {
      {"live session elsewhere", true, "/v1/patients", true},
      // The service's 401 deletes the cookies itself: the session was still rejected.
      {"401 that also deletes the cookies", true, "/v1/patients?delete-cookies", true},
      {"sign-in path", true, "/auth/login", false},
      {"sign-in path under a prefix", true, "/v1/auth/login?next=x", false},
      {"no session", false, "/v1/patients", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostDirs dirs;
    // "sign-me-in" sets both cookies, "delete-cookies" answers 401 while deleting them, and
    // everything else is a plain 401.
    TestHttpServer server([](const SeenRequest& seen) {
      if (seen.target.find("sign-me-in") != std::string::npos) {
        return Reply{200, {{"Set-Cookie", "orvane_session=s1"}, {"Set-Cookie", "orvane_csrf=c1"}}, ""};
      }
      if (seen.target.find("delete-cookies") != std::string::npos) {
        return Reply{
            401,
            {{"Set-Cookie", "orvane_session=; Max-Age=0; Path=/"}, {"Set-Cookie", "orvane_csrf=; Max-Age=0"}},
            "{\"error\":\"unauthorized\"}"};
      }
      return Reply{401, {}, "{\"error\":\"unauthorized\"}"};
    });
    HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
    auto call = [&run](const char* url) {
      return run.call("api_request", Json{{"request", request_record("GET", url)}});
    };
    if (c.signed_in) {
      ASSERT_TRUE(call("/sign-me-in"));
    }
    auto answer = call(c.url);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value()["status"], 401);
    // Clearing raises exactly one n6:auth-unauthorized event; no clear raises none.
    EXPECT_EQ(run.events().count("n6:auth-unauthorized"), c.clears ? 1u : 0u);
    const bool has_session = run.call("session_status").value()["hasSession"];
    EXPECT_EQ(has_session, c.signed_in && !c.clears);
    if (c.clears) {
      EXPECT_EQ(answer.value()["readableCookies"], Json::object());
      EXPECT_FALSE(std::filesystem::exists(session_file_path(dirs.data.path())));
      // After a clear, the next request carries no Cookie header at all.
      ASSERT_TRUE(call("/v1/after"));
      EXPECT_EQ(server.requests().back().header("cookie"), std::nullopt);
    }
  }
}

// A request sent under an old session answers 401 after the user has signed in again: the new
// session stays.
TEST_F(ApiRequest, LateUnauthorizedAfterANewSignInKeepsTheNewSession) {
  // Holds the slow request at the server until opened.
  Gate release_slow;
  set_handler([&](const SeenRequest& seen) {
    if (seen.target.find("/slow") != std::string::npos) {
      release_slow.wait();
      return Reply{401, {}, ""};
    }
    if (seen.target.find("login") != std::string::npos) {
      const std::string session = seen.target.find("second") != std::string::npos ? "s2" : "s1";
      return Reply{200, {{"Set-Cookie", "orvane_session=" + session + "; HttpOnly"}}, ""};
    }
    return Reply{200, {}, ""};
  });
  ASSERT_TRUE(send("POST", "/auth/login?first"));
  std::promise<Result<Json>> slow_answer;
  // The slow request goes out under s1; the count of 2 (first login plus slow request) shows it
  // has reached the server.
  std::thread slow([&] { slow_answer.set_value(send("GET", "/v1/slow")); });
  // Wait until the slow request has reached the server under s1.
  while (request_count() < 2) std::this_thread::yield();
  ASSERT_TRUE(send("POST", "/auth/login?second"));
  release_slow.open();
  slow.join();
  auto answer = slow_answer.get_future().get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value()["status"], 401);
  EXPECT_EQ(persisted().session, "s2");
  // No event and no clear: the 401 answered a request from an older session epoch than the current
  // s2.
  EXPECT_EQ(host().events().count("n6:auth-unauthorized"), 0u);

  // The client's clear names the epoch of the refused request: a stale one clears nothing.
  const Json stale_epoch = answer.value()["sessionEpoch"];
  // session_clear returns false for the stale epoch and leaves s2 in place.
  auto stale = host().call("session_clear", Json{{"sessionEpoch", stale_epoch}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale.value(), false);
  EXPECT_EQ(persisted().session, "s2");

  // The epoch of a request sent under s2 is the current one: that clear happens.
  auto current = send("GET", "/v1/x");
  ASSERT_TRUE(current);
  ASSERT_NE(current.value()["sessionEpoch"], stale_epoch);
  // A restart reloads s2; epochs from before it are not reused.
  EXPECT_EQ(restart().call("session_status").value()["hasSession"], true);
  current = send("GET", "/v1/x");  // epochs belong to one run of the program, as the page does
  ASSERT_TRUE(current);
  auto cleared = host().call("session_clear", Json{{"sessionEpoch", current.value()["sessionEpoch"]}});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared.value(), true);
  EXPECT_EQ(host().call("session_status").value()["hasSession"], false);
  // An epoch that is not a number makes the command fail.
  EXPECT_FALSE(host().call("session_clear", Json{{"sessionEpoch", "not a number"}}));
}

TEST_F(ApiRequest, TheUnauthorizedEventNamesTheRefusedEpoch) {
  // Login sets s1; every other request is refused with 401.
  set_handler([](const SeenRequest& seen) {
    if (seen.target.find("login") != std::string::npos)
      return Reply{200, {{"Set-Cookie", "orvane_session=s1; HttpOnly"}}, ""};
    return Reply{401, {}, ""};
  });
  ASSERT_TRUE(send("POST", "/auth/login"));
  auto denied = send("GET", "/v1/deny");
  ASSERT_TRUE(denied);
  // Waits until at least one event has been recorded before reading them.
  ASSERT_TRUE(host().events().wait_until([](const auto& events) { return !events.empty(); }));
  const auto events = host().events().all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "n6:auth-unauthorized");
  // The payload carries the same epoch the refused response reported.
  EXPECT_EQ(events[0].payload, (Json{{"sessionEpoch", denied.value()["sessionEpoch"]}}));
  // The host has cleared; the client's clear of the same epoch agrees and changes nothing more.
  EXPECT_EQ(host().call("session_clear", Json{{"sessionEpoch", denied.value()["sessionEpoch"]}}).value(),
            true);
}

// A raw reply is sent byte for byte; its Content-Length is far larger than the three body bytes
// that follow.
TEST_F(ApiRequest, AnAbsurdContentLengthFailsTheRequestNotTheProgram) {
  set_handler([](const SeenRequest& seen) {
    if (seen.target.find("huge") == std::string::npos) return Reply{200, {}, "fine"};
    Reply raw;
    raw.raw = "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775000\r\n\r\nabc";
    return raw;
  });
  auto answer = send("GET", "/v1/huge");
  ASSERT_FALSE(answer);
  // The failure comes after sending, so it is not marked REQUEST_REFUSED.
  EXPECT_FALSE(answer.error().starts_with("REQUEST_REFUSED")) << answer.error();
  // The host goes on answering.
  auto next = send("GET", "/v1/next");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(decode_base64(next.value()["bodyBase64"].get<std::string>()).value(), "fine");
}

// Sign-ins answered while sign-outs clear: whatever order they land in, the persisted values, the
// readable CSRF entry and the jar's cookies agree at the end.
TEST_F(ApiRequest, ClearsRacingSignInsLeaveValuesAndJarAgreeing) {
  // Atomic because server threads run the handler; the nth login sets s<n> and c<n>.
  std::atomic<int> logins{0};
  set_handler([&](const SeenRequest& seen) {
    if (seen.target.find("login") == std::string::npos) return Reply{200, {}, ""};
    const std::string n = std::to_string(++logins);
    return Reply{200,
                 {{"Set-Cookie", "orvane_session=s" + n + "; Path=/; HttpOnly"},
                  {"Set-Cookie", "orvane_csrf=c" + n + "; Path=/"}},
                 ""};
  });
  (void)host();  // built once, before the threads share it
  // In each of 20 rounds, a sign-in and a clear run on two threads in whatever order they land.
  for (int round = 0; round < 20; ++round) {
    std::thread signing([&] { (void)send("POST", "/auth/login"); });
    std::thread clearing([&] { (void)host().call("session_clear"); });
    signing.join();
    clearing.join();
    // A snapshot is taken, then a probe shows what the jar sends; the jar's session must match the
    // persisted one, and the readable CSRF must match the persisted CSRF ("?" when absent, so a
    // mismatch shows).
    const CookieSnapshot now = host().state().cookies.snapshot();
    ASSERT_TRUE(send("GET", "/v1/probe"));
    const auto cookie = last_request().header("cookie").value_or("");
    SCOPED_TRACE("round " + std::to_string(round) + ", cookie header: " + cookie);
    if (now.persisted.session) {
      EXPECT_NE(cookie.find("orvane_session=" + *now.persisted.session), std::string::npos);
      EXPECT_EQ(now.readable.at("orvane_csrf"), now.persisted.csrf.value_or("?"));
    } else {
      EXPECT_EQ(cookie.find("orvane_session"), std::string::npos);
      EXPECT_TRUE(now.readable.empty());
    }
  }
}

// A named API host: the values placed at start-up and the ones a new sign-in sets may be written in
// other domain forms; the jar must still carry one cookie of each name.
TEST(ApiRequestNamedHost, ANewSignInAfterARestartLeavesOneSessionCookie) {
  // Server threads record each Cookie header, so the list is guarded by its own mutex.
  std::mutex mutex;
  std::vector<std::string> cookie_headers;
  TestHttpServer server([&](const SeenRequest& seen) {
    {
      std::lock_guard lock(mutex);
      cookie_headers.push_back(seen.header("cookie").value_or(""));
    }
    if (seen.target.find("login") == std::string::npos) return Reply{200, {}, ""};
    const std::string value = seen.target.find("second") != std::string::npos ? "new" : "old";
    // Host-only cookies, as a service may well set them.
    return Reply{200,
                 {{"Set-Cookie", "orvane_session=" + value + "; Path=/; HttpOnly"},
                  {"Set-Cookie", "orvane_csrf=csrf-" + value + "; Path=/"}},
                 ""};
  });
  const std::string named = "clinic.test:" + std::to_string(server.port());
  HostOptions options;
  options.api_origin = "http://" + named + "/api";
  options.connection.resolve = {named + ":127.0.0.1"};
  HostDirs dirs;
  // ASSERT_TRUE inside the lambda returns from the lambda only.
  auto call = [](HostRun& run, const char* method, const char* url) {
    auto answer = run.call("api_request", Json{{"request", request_record(method, url)}});
    ASSERT_TRUE(answer) << answer.error();
  };
  {
    HostRun first(dirs.data.path(), dirs.config.path(), options);
    call(first, "POST", "/auth/login?first");
  }
  HostRun second(dirs.data.path(), dirs.config.path(), options);  // the values come back from the file
  call(second, "POST", "/auth/login?second");
  call(second, "GET", "/v1/x");
  std::lock_guard lock(mutex);
  const std::string& sent = cookie_headers.back();
  // Counts occurrences in the last Cookie header sent: exactly one of each name, and the session
  // one must be the new value.
  auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (auto at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("orvane_session="), 1u) << sent;
  EXPECT_EQ(count("orvane_csrf="), 1u) << sent;
  EXPECT_NE(sent.find("orvane_session=new"), std::string::npos) << sent;
}

// After session_clear, even a POST carries neither a cookie nor a CSRF header.
TEST_F(ApiRequest, SessionClearMeansTheNextRequestCarriesNoSessionCookie) {
  sign_in("s1", "c1");
  ASSERT_TRUE(host().call("session_clear"));
  ASSERT_TRUE(send("POST", "/v1/x"));
  EXPECT_EQ(last_request().header("cookie"), std::nullopt);
  EXPECT_EQ(last_request().header("x-csrf-token"), std::nullopt);
}

TEST_F(ApiRequest, GzipBodiesArriveDecodedWithoutTheirCodingHeaders) {
  const unsigned char gzip[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb,
                                0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x48, 0xaf, 0xca, 0x2c, 0x50, 0x28,
                                0xcf, 0x2f, 0xca, 0x49, 0xd1, 0x51, 0xc8, 0x40, 0x13, 0x01, 0x00,
                                0xa0, 0x7d, 0xcc, 0x30, 0x22, 0x00, 0x00, 0x00};
  // A gzip-coded body: the client receives the decoded text, and content-encoding and
  // content-length are removed because they describe the coded form.
  set_reply({200,
             {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}},
             std::string(reinterpret_cast<const char*>(gzip), sizeof gzip)});
  auto answer = send("GET", "/v1/text");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value()["bodyBase64"], encode_base64("hello gzip world, hello gzip world"));
  const Json& headers = answer.value()["headers"];
  EXPECT_FALSE(headers.contains("content-encoding"));
  EXPECT_FALSE(headers.contains("content-length"));
  EXPECT_EQ(headers["content-type"], "text/plain");
  // The request advertises gzip in Accept-Encoding.
  EXPECT_NE(last_request().header("accept-encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(ApiRequest, RedirectsAreFollowedOnlyWithinTheApiOrigin) {
  // This server would set a session cookie; the test checks it is never contacted.
  TestHttpServer foreign([](const SeenRequest&) {
    return Reply{200, {{"Set-Cookie", "orvane_session=foreign"}}, "foreign"};
  });
  sign_in("s1", "c1");
  // 302 and 307 point within the API origin, "away" points to the other server, and everything
  // else echoes the method and body.
  set_handler([&](const SeenRequest& seen) -> Reply {
    if (seen.target == "/api/v1/moved") return {302, {{"Location", "/api/v1/here"}}, ""};
    if (seen.target == "/api/v1/kept") return {307, {{"Location", "/api/v1/here"}}, ""};
    if (seen.target == "/api/v1/away")
      return {302, {{"Location", foreign.origin() + "/steal"}}, "see elsewhere"};
    return {200, {}, seen.method + " " + seen.body};
  });

  auto moved = send("POST", "/v1/moved", Json::object(), "payload");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.value()["status"], 200);
  // Following the 302 sends a GET without the body.
  EXPECT_EQ(moved.value()["bodyBase64"], encode_base64("GET "));  // 302 turns a POST into a GET

  auto kept = send("POST", "/v1/kept", Json::object(), "payload");
  ASSERT_TRUE(kept);
  // The 307 keeps method, body and the CSRF header.
  EXPECT_EQ(kept.value()["bodyBase64"], encode_base64("POST payload"));
  EXPECT_EQ(last_request().header("x-csrf-token"), "c1");

  auto away = send("POST", "/v1/away", Json::object(), "payload");
  ASSERT_TRUE(away);
  // A redirect off the API origin is returned to the client as is, with status, Location and body,
  // and the jar keeps s1.
  EXPECT_EQ(away.value()["status"], 302);
  EXPECT_EQ(away.value()["headers"]["location"], foreign.origin() + "/steal");
  EXPECT_EQ(away.value()["bodyBase64"], encode_base64("see elsewhere"));
  EXPECT_TRUE(foreign.requests().empty());
  EXPECT_EQ(persisted().session, "s1");
}

// While the slow request is held at the server, five quick requests complete, and the slow future
// is still pending at a zero-length wait.
TEST_F(ApiRequest, ASlowRequestHoldsUpNoOther) {
  Gate release;
  set_handler([&](const SeenRequest& seen) {
    if (seen.target.find("/slow") != std::string::npos) release.wait();
    return Reply{200, {}, seen.target};
  });
  std::promise<Result<Json>> slow_answer;
  auto slow_future = slow_answer.get_future();
  std::thread slow([&] { slow_answer.set_value(send("GET", "/v1/slow")); });
  while (request_count() < 1) std::this_thread::yield();
  for (int i = 0; i < 5; ++i) {
    auto quick = send("GET", "/v1/quick/" + std::to_string(i));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick.value()["bodyBase64"], encode_base64("/api/v1/quick/" + std::to_string(i)));
  }
  EXPECT_EQ(slow_future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.open();
  slow.join();
  EXPECT_TRUE(slow_future.get());
}

// One server takes requests and never answers; the other is destroyed at once, so its port has
// nothing listening. Each case uses a fresh HostRun with a one-second stall time-out and expects
// "too slow" or a text containing "onnect" in the error.
TEST_F(ApiRequest, TransportFailuresRejectWithTheClientsTextAndChangeNothing) {
  sign_in("s1", "c1");
  // A server that takes the request and never answers: the stall time-out ends it.
  Gate never;
  TestHttpServer silent([&](const SeenRequest&) {
    never.wait();
    return Reply{};
  });
  // A port with nothing listening.
  std::string closed_origin;
  {
    TestHttpServer gone([](const SeenRequest&) { return Reply{}; });
    closed_origin = gone.origin();
  }
  struct Case {
    std::string origin;
    const char* text_part;
  };
  const Case cases[] = {{silent.origin(), "too slow"}, {closed_origin, "onnect"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    HostDirs dirs;
    ConnectionSettings quick;
    quick.stall_timeout = std::chrono::seconds(1);
    HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = c.origin + "/api", .connection = quick});
    auto answer = run.call("api_request", Json{{"request", request_record("GET", "/v1/x")}});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find(c.text_part), std::string::npos) << answer.error();
  }
  // Releases the silent server's handler so that server can shut down.
  never.open();
  // The failures happened on other HostRuns; the fixture's session is unchanged.
  EXPECT_EQ(persisted().session, "s1");
}

}  // namespace
}  // namespace n6::host
