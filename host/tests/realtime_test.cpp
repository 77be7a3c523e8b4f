// The realtime bridge against real WebSocket servers on 127.0.0.1, plain and TLS.
#include <gtest/gtest.h>

#include <map>

#include "host_fixture.h"
#include "realtime/realtime_url.h"
#include "test_certificates.h"
#include "test_websocket_server.h"

namespace n6::host {
namespace {

using Json = nlohmann::json;
using testing::Gate;
using testing::HostDirs;
using testing::HostOptions;
using testing::HostRun;
using testing::RecordedEvent;
using testing::TestWebSocketServer;
using testing::WebSocketPeer;
using testing::WebSocketServerOptions;

// Picks the realtime bridge's events out of everything the host emitted, in order, keeping only
// those for connection_id when it is non-empty.
std::vector<Json> realtime_events(const std::vector<RecordedEvent>& events,
                                  const std::string& connection_id = "") {
  std::vector<Json> found;
  for (const auto& event : events) {
    if (event.name != "n6:realtime") continue;
    if (!connection_id.empty() && event.payload.value("connectionId", "") != connection_id) continue;
    found.push_back(event.payload);
  }
  return found;
}

// A connection's last event is one of these two types; open and message events never end it.
bool is_final(const Json& event) {
  return event["type"] == "close" || event["type"] == "error";
}

// Waits for the connection's final event and returns all its events.
std::vector<Json> until_final(const HostRun& run, const std::string& connection_id) {
  // Waits until this connection's latest event is final, then reads the full list again so the
  // result runs up to and includes that event.
  run.events().wait_until([&](const auto& events) {
    auto mine = realtime_events(events, connection_id);
    return !mine.empty() && is_final(mine.back());
  });
  return realtime_events(run.events().all(), connection_id);
}

bool has_event(const HostRun& run, const std::string& connection_id, const std::string& type) {
  // Returns whatever wait_until reports; tests assert it true before relying on the event.
  return run.events().wait_until([&](const auto& events) {
    for (const auto& event : realtime_events(events, connection_id)) {
      if (event["type"] == type) return true;
    }
    return false;
  });
}

void sign_in(HostRun& run, std::string session = "session-1") {
  // Puts a session value with no CSRF value into the cookie state, without a jar; the handshake
  // tests show this value in the upgrade's cookie header.
  run.state().cookies.restore({std::move(session), std::nullopt}, nullptr);
}

std::string connect(HostRun& run, const std::string& tenant = "tenant-1") {
  // Sends realtime_connect, whose success value is the new connection id; on failure the error is
  // printed and an empty id is returned, so later waits fail rather than crash.
  auto answer = run.call("realtime_connect", Json{{"tenantId", tenant}});
  EXPECT_TRUE(answer) << (answer ? "" : answer.error());
  return answer ? answer.value().get<std::string>() : "";
}

// A server whose connections stay open until the client leaves.
TestWebSocketServer holding_server(WebSocketServerOptions options = {}) {
  // The script runs once for each accepted connection and blocks until the client goes, so only
  // the host side decides when a connection ends.
  return TestWebSocketServer(std::move(options),
                             [](WebSocketPeer& peer) { peer.wait_until_client_leaves(); });
}

TEST(RealtimeUrl, FollowsTheApiBase) {
  struct Case {
    const char* base;
    const char* tenant;
    const char* url;
  };
  // Rows trace the URL rule: http becomes ws and https becomes wss, trailing slashes on the base
  // are dropped before /realtime, and the tenant is form-encoded, e.g. a space becomes + and a
  // slash becomes %2F.
  const Case cases[] = {
      {"http://127.0.0.1:8080/api", "t1", "ws://127.0.0.1:8080/api/realtime?tenantId=t1"},
      {"https://clinic.example/api///", "t1", "wss://clinic.example/api/realtime?tenantId=t1"},
      {"https://clinic.example:8443/api", "a b/c&d=é",
       "wss://clinic.example:8443/api/realtime?tenantId=a+b%2Fc%26d%3D%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto target = realtime_target(*parse_api_base(c.base), c.tenant);
    ASSERT_TRUE(target);
    EXPECT_EQ(target.value().url, c.url);
  }
  // A base that is neither http nor https has no WebSocket form, and it is refused with WS_SCHEME.
  auto other = realtime_target(*parse_api_base("ftp://files.example/api"), "t1");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "WS_SCHEME");
}

TEST(Realtime, HandshakeCarriesOnlyTheSessionCookie) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  // Both session and CSRF values are set, so the test can show that only the session cookie is
  // sent.
  run.state().cookies.restore({"the-session", "the-csrf"}, nullptr);
  const auto id = connect(run, "t 1/2");
  ASSERT_TRUE(has_event(run, id, "open"));
  // Handshakes are recorded in arrival order; index 0 belongs to this connection.
  const auto handshake = server.handshakes().at(0);
  EXPECT_EQ(handshake.target, "/api/realtime?tenantId=t+1%2F2");
  EXPECT_EQ(handshake.header("cookie"), "orvane_session=the-session");
  // The upgrade request is expected to carry no Origin, CSRF or User-Agent header.
  EXPECT_EQ(handshake.header("origin"), std::nullopt);
  EXPECT_EQ(handshake.header("x-csrf-token"), std::nullopt);
  EXPECT_EQ(handshake.header("user-agent"), std::nullopt);
  const auto first = realtime_events(run.events().all(), id).at(0);
  // The open event carries the tenant as it was given, not in its encoded form.
  EXPECT_EQ(first, (Json{{"type", "open"}, {"connectionId", id}, {"tenantId", "t 1/2"}}));
}

TEST(Realtime, TextMessagesThatAreJsonBecomeEventsInOrder) {
  // The script sends text that is not JSON, a JSON number, a binary frame and a JSON object, in
  // that order, then closes.
  TestWebSocketServer server({}, [](WebSocketPeer& peer) {
    peer.send_text("not json");
    peer.send_text("42");
    peer.send_binary("{\"binary\":true}");
    peer.send_text("{\"kind\":\"dental_changes\",\"ids\":[1,2]}");
    peer.close(std::pair{1000, "done"});
  });
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto id = connect(run);
  const auto events = until_final(run, id);
  std::vector<Json> shapes;
  // Copies each event by value and strips the fields that are fixed for the connection, so only
  // type and payload are compared.
  for (auto event : events) {
    event.erase("connectionId");
    event.erase("tenantId");
    shapes.push_back(event);
  }
  // Only text frames that parse as JSON become message events, whatever the JSON value is, a bare
  // number included. The non-JSON text and the binary frame give no event, and the order of events
  // is kept.
  EXPECT_EQ(shapes, (std::vector<Json>{
                        {{"type", "open"}},
                        {{"type", "message"}, {"payload", 42}},
                        {{"type", "message"}, {"payload", {{"kind", "dental_changes"}, {"ids", {1, 2}}}}},
                        {{"type", "close"}, {"code", 1000}, {"reason", "done"}},
                    }));
}

TEST(Realtime, HowAConnectionEndsIsReportedOnce) {
  struct Case {
    const char* what;
    unsigned refuse_with;  // the upgrade's answer instead of accepting it, when not 0
    std::function<void(WebSocketPeer&)> script;
    Json final_event;  // without connectionId and tenantId; "message" compared by presence only
  };
  // A close frame's code and reason pass through unchanged. A close frame without a code reads as
  // 1000 with an empty reason, a dropped stream as 1006 with reason eof, and a refused upgrade as
  // a single error event.
  const Case cases[] = {
      {"close frame with a code",
       0,
       [](WebSocketPeer& peer) {
         peer.close(std::pair{4401, "unauthorized"});
       },
       {{"type", "close"}, {"code", 4401}, {"reason", "unauthorized"}}},
      {"close frame without a code",
       0,
       [](WebSocketPeer& peer) { peer.close(std::nullopt); },
       {{"type", "close"}, {"code", 1000}, {"reason", ""}}},
      {"stream ends without a close frame",
       0,
       [](WebSocketPeer& peer) { peer.drop(); },
       {{"type", "close"}, {"code", 1006}, {"reason", "eof"}}},
      {"handshake refused", 401, [](WebSocketPeer&) {}, {{"type", "error"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebSocketServerOptions options;
    options.refuse_with = c.refuse_with;
    TestWebSocketServer server(options, c.script);
    HostDirs dirs;
    HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
    sign_in(run);
    const auto id = connect(run);
    auto events = until_final(run, id);
    // Shutting down and then reading the events again shows that shutdown adds no second final
    // event.
    run.shut_down();
    events = realtime_events(run.events().all(), id);
    ASSERT_FALSE(events.empty());
    Json last = events.back();
    last.erase("connectionId");
    last.erase("tenantId");
    if (c.final_event["type"] == "error") {
      EXPECT_EQ(last["type"], "error");
      EXPECT_FALSE(last["message"].get<std::string>().empty());
      EXPECT_EQ(events.size(), 1u);  // never opened
    } else {
      EXPECT_EQ(last, c.final_event);
      EXPECT_EQ(events.front()["type"], "open");
    }
    // Exactly one final event is expected, whichever way the connection ended.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), is_final), 1);
    // A refused handshake does not end the session.
    EXPECT_EQ(run.events().count("n6:auth-unauthorized"), 0u);
  }
}

TEST(Realtime, NothingListeningIsAnErrorEvent) {
  // The server is created and destroyed inside the block, so its port is known but nothing listens
  // there when the host connects.
  std::string origin;
  {
    auto gone = holding_server();
    origin = gone.origin();
  }
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = origin + "/api"});
  sign_in(run);
  const auto id = connect(run);
  const auto events = until_final(run, id);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "error");
  // The error text is expected to contain the word refused, from the failed connect.
  EXPECT_NE(events[0]["message"].get<std::string>().find("refused"), std::string::npos) << events[0];
}

TEST(Realtime, PingsAreAnsweredWithTheSameData) {
  std::mutex mutex;
  // Written on the server's thread and read on the test's thread, so both sides hold the mutex.
  std::pair<int, std::string> answer;
  TestWebSocketServer server({}, [&](WebSocketPeer& peer) {
    peer.ping("are-you-there");
    {
      std::lock_guard lock(mutex);
      // Reads the next frame exactly as the client sent it, as an opcode and payload pair.
      answer = peer.read_raw_frame();
    }
    peer.close(std::pair{1000, "bye"});
  });
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto events = until_final(run, connect(run));
  EXPECT_EQ(events.back()["reason"], "bye");
  // After shutdown, the test spins until the server's script has finished, so answer is filled
  // before it is read.
  run.shut_down();
  while (server.finished() < 1) std::this_thread::yield();
  std::lock_guard lock(mutex);
  EXPECT_EQ(answer, (std::pair<int, std::string>{0xA, "are-you-there"}));  // a pong with the ping's data
}

TEST(Realtime, BlankTenantIsRefusedAndTheRunningConnectionGoesOn) {
  // Holds back the server's first message until the blank-tenant calls are done, so a message
  // arriving after them shows the connection survived.
  Gate send_later;
  TestWebSocketServer server({}, [&](WebSocketPeer& peer) {
    send_later.wait();
    peer.send_text("{\"still\":\"here\"}");
    peer.wait_until_client_leaves();
  });
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto id = connect(run);
  ASSERT_TRUE(has_event(run, id, "open"));
  // An empty tenant and whitespace-only tenants, tab and newline included, are each refused with
  // TENANT_REQUIRED.
  for (const char* blank : {"", "   ", "\t\n"}) {
    auto refused = run.call("realtime_connect", Json{{"tenantId", blank}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "TENANT_REQUIRED");
  }
  send_later.open();
  ASSERT_TRUE(has_event(run, id, "message"));
  // No close or error event for the running connection: the refused calls did not stop it.
  for (const auto& event : realtime_events(run.events().all(), id)) EXPECT_FALSE(is_final(event)) << event;
}

TEST(Realtime, WithoutASessionTheConnectIsRefusedAndTheRunningOneStops) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto id = connect(run);
  ASSERT_TRUE(has_event(run, id, "open"));
  sign_in(run, "");  // the service deleted the session meanwhile
  // The connect is refused because the session value is now empty, and the running connection is
  // expected to close with client_disconnect.
  auto refused = run.call("realtime_connect", Json{{"tenantId", "tenant-2"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "SESSION_REQUIRED");
  const auto events = until_final(run, id);
  EXPECT_EQ(events.back()["type"], "close");
  EXPECT_EQ(events.back()["code"], 1000);
  EXPECT_EQ(events.back()["reason"], "client_disconnect");
}

TEST(Realtime, ConnectingTwiceClosesTheFirstAndOpensTheSecond) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto first = connect(run, "tenant-a");
  // The second connect is made at once, without waiting for the first connection to end.
  const auto second = connect(run, "tenant-b");
  ASSERT_NE(first, second);
  const auto first_events = until_final(run, first);
  ASSERT_TRUE(has_event(run, second, "open"));
  EXPECT_EQ(first_events.back(), (Json{{"type", "close"},
                                       {"code", 1000},
                                       {"reason", "client_disconnect"},
                                       {"connectionId", first},
                                       {"tenantId", "tenant-a"}}));
  EXPECT_EQ(std::count_if(first_events.begin(), first_events.end(), is_final), 1);
  for (const auto& event : realtime_events(run.events().all(), second)) {
    EXPECT_FALSE(is_final(event)) << event;
    EXPECT_EQ(event["tenantId"], "tenant-b");
  }
  // The realtime state is guarded by realtime_mutex, so it is read under that lock.
  std::lock_guard lock(run.state().realtime_mutex);
  EXPECT_EQ(run.state().realtime.tenant_id, "tenant-b");
}

TEST(Realtime, DisconnectAndSessionClearStopWithClientDisconnect) {
  // Both commands must stop a running connection the same way and answer null.
  for (const char* command : {"realtime_disconnect", "session_clear"}) {
    SCOPED_TRACE(command);
    auto server = holding_server();
    HostDirs dirs;
    HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
    sign_in(run);
    const auto id = connect(run);
    ASSERT_TRUE(has_event(run, id, "open"));
    auto answer = run.call(command);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), Json(nullptr));
    const auto events = until_final(run, id);
    EXPECT_EQ(events.back()["reason"], "client_disconnect");
    run.shut_down();
    EXPECT_EQ(realtime_events(run.events().all(), id).size(), 2u);  // open, close
  }
}

TEST(Realtime, DisconnectNamingAnOlderConnectionLeavesItsSuccessorRunning) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  sign_in(run);
  const auto first = connect(run);
  const auto second = connect(run);
  ASSERT_TRUE(has_event(run, second, "open"));
  // Naming an id that is no longer current is accepted but changes nothing: the current connection
  // and its tenant stay as they were.
  ASSERT_TRUE(run.call("realtime_disconnect", Json{{"connectionId", first}}));
  {
    std::lock_guard lock(run.state().realtime_mutex);
    EXPECT_EQ(run.state().realtime.connection_id, second);
    EXPECT_EQ(run.state().realtime.tenant_id, "tenant-1");
  }
  ASSERT_TRUE(run.call("realtime_disconnect", Json{{"connectionId", second}}));
  const auto events = until_final(run, second);
  EXPECT_EQ(events.back()["reason"], "client_disconnect");
  run.shut_down();
  // The successor ran until it was named itself: open, then the client's close, nothing between.
  EXPECT_EQ(realtime_events(run.events().all(), second).size(), 2u);
}

TEST(Realtime, DisconnectWithNothingRunningAnswersNullAndEmitsNothing) {
  HostDirs dirs;
  // No api_origin is given and nothing is connected, so disconnect has nothing to stop.
  HostRun run(dirs.data.path(), dirs.config.path());
  auto answer = run.call("realtime_disconnect");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value(), Json(nullptr));
  run.shut_down();
  EXPECT_TRUE(run.events().all().empty());
}

TEST(Realtime, ASessionValueThatIsNoHeaderValueIsAnErrorEvent) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  // A control byte cannot go into a cookie header, so the connection is expected to fail with
  // COOKIE_HEADER before any handshake is sent.
  sign_in(run, "bad\x01value");
  const auto id = connect(run);
  const auto events = until_final(run, id);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "error");
  EXPECT_EQ(events[0]["message"], "COOKIE_HEADER");
  EXPECT_TRUE(server.handshakes().empty());
}

TEST(Realtime, WssVerifiesTheServiceCertificateAndHostName) {
  testing::TestCertificateAuthority trusted;
  testing::TestCertificateAuthority stranger("Unknown Root");
  struct Case {
    const char* what;
    testing::IssuedCertificate certificate;
    bool opens;
  };
  const Case cases[] = {
      {"issued for 127.0.0.1 by the trusted root", trusted.issue("IP:127.0.0.1"), true},
      {"issued for another name", trusted.issue("DNS:clinic.example,IP:127.0.0.2"), false},
      {"issued by an unknown root", stranger.issue("IP:127.0.0.1"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = holding_server({.tls = c.certificate});
    HostDirs dirs;
    ConnectionSettings settings;
    // The test root is given to the host through its connection settings.
    settings.trusted_roots_pem = trusted.root_pem();
    HostRun run(dirs.data.path(), dirs.config.path(),
                {.api_origin = server.origin() + "/api", .connection = settings});
    sign_in(run);
    const auto id = connect(run);
    if (c.opens) {
      ASSERT_TRUE(has_event(run, id, "open"));
      EXPECT_EQ(server.handshakes().at(0).header("cookie"), "orvane_session=session-1");
    } else {
      const auto events = until_final(run, id);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0]["type"], "error");
      EXPECT_NE(events[0]["message"].get<std::string>().find("certificate verify failed"), std::string::npos)
          << events[0];
      EXPECT_TRUE(server.handshakes().empty());
    }
  }
}

}  // namespace
}  // namespace n6::host

namespace n6::host {
namespace {

// A peer that stops answering (sleep, a network change, a NAT that forgot the flow) is found out by
// the pings: the connection ends with its final event, so the client can connect again.
TEST(Realtime, ASilentPeerEndsTheConnectionWithAFinalEvent) {
  // Keeps the server's script blocked, so the connection stays open but nothing is ever read or
  // answered, until the test opens the gate.
  Gate test_over;
  TestWebSocketServer server({},
                             [&](WebSocketPeer&) { test_over.wait(); });  // reads nothing, answers nothing
  HostDirs dirs;
  ConnectionSettings quick;
  // A short idle limit lets the silence be noticed within the test; the final event is expected to
  // be an error, not a close.
  quick.realtime_idle_timeout = std::chrono::milliseconds(600);
  HostRun run(dirs.data.path(), dirs.config.path(),
              {.api_origin = server.origin() + "/api", .connection = quick});
  sign_in(run);
  const auto id = connect(run);
  const auto events = until_final(run, id);
  // The server's script is released only after the final event, so the silence lasts until the
  // host gives up.
  test_over.open();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["type"], "open");
  EXPECT_EQ(events.back()["type"], "error") << events.back();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), is_final), 1);
}

// A connect and a clear that meet: whichever comes first, no connection outlives the session.
TEST(Realtime, AConnectRacingAClearLeavesNoConnectionRunning) {
  auto server = holding_server();
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path(), {.api_origin = server.origin() + "/api"});
  // Many rounds make it likely that both orders of the two calls occur.
  for (int round = 0; round < 25; ++round) {
    sign_in(run, "session-" + std::to_string(round));
    std::string id;
    // Connect and clear run on two threads at once, and each round starts from a new session
    // value.
    std::thread connecting([&] {
      auto answer = run.call("realtime_connect", Json{{"tenantId", "tenant-1"}});
      if (answer) id = answer.value().get<std::string>();
    });
    std::thread clearing([&] { (void)run.call("session_clear"); });
    connecting.join();
    clearing.join();
    if (id.empty()) continue;  // refused: the clear came first
    // Started: the clear must have stopped it, with nothing else asked of it.
    const auto events = until_final(run, id);
    ASSERT_FALSE(events.empty()) << "round " << round;
    EXPECT_TRUE(is_final(events.back())) << "round " << round << ": " << events.back();
  }
}

}  // namespace
}  // namespace n6::host
