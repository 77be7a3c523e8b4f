// The realtime channel over real WebSocket connections.
#include <gtest/gtest.h>

#include <thread>

#include "support/test_service.hpp"

namespace n6::test {
namespace {

using namespace std::chrono_literals;

// Builds the upgrade target for a tenant's realtime channel. The test that checks a missing tenant
// passes the bare "/api/realtime" path instead, with no tenantId parameter at all.
std::string realtime_target(const std::string& tenant) {
  return "/api/realtime?tenantId=" + tenant;
}

// Covers three ways of lacking a valid session: no cookie, a cookie value the server never issued,
// and a real session past its lifetime. Each connection must get a close with 4401 and never a
// data frame, so read returns empty.
TEST(Realtime, ClosesWith4401WithoutAValidSession) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  {
    WsConnection ws(svc.endpoint(), realtime_target(dental), {});
    EXPECT_FALSE(ws.read(5s));
    EXPECT_EQ(ws.close_code(), 4401);
  }
  {
    WsConnection ws(svc.endpoint(), realtime_target(dental), {{"Cookie", "orvane_session=forged"}});
    EXPECT_FALSE(ws.read(5s));
    EXPECT_EQ(ws.close_code(), 4401);
  }
  // An expired session too.
  auto employee = svc.sign_in_employee();
  // 2 × 86400 × 1000 = 172,800,000, which is two days counted in milliseconds. The session is
  // created before the jump, so its cookie is genuine but expired when the connection is opened.
  svc.app().advance_clock(2LL * 86400 * 1000);
  WsConnection ws(svc.endpoint(), realtime_target(dental), {{"Cookie", employee.cookie_header()}});
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4401);
}

// A signed-in user is refused with 4403, not 4401. This covers a tenant the employee is not a
// member of, and no tenant at all.
TEST(Realtime, RefusesTenantsTheUserDoesNotBelongTo) {
  TestService svc;
  auto employee = svc.sign_in_employee();
  WsConnection ws(svc.endpoint(), realtime_target(svc.demo().store_tenant_id),
                  {{"Cookie", employee.cookie_header()}});
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4403);
  // No tenantId query parameter is treated like a foreign tenant: 4403 rather than an
  // authentication failure.
  WsConnection missing(svc.endpoint(), "/api/realtime", {{"Cookie", employee.cookie_header()}});
  EXPECT_FALSE(missing.read(5s));
  EXPECT_EQ(missing.close_code(), 4403);
}

// A valid owner session alone is not enough. A cross-site Origin header must still be refused with
// 4403.
TEST(Realtime, RefusesForeignOrigins) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  WsConnection ws(svc.endpoint(), realtime_target(svc.demo().dental_tenant_id),
                  {{"Cookie", owner.cookie_header()}, {"Origin", "https://evil.example"}});
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4403);
}

// publish_update returns how many connections received the message. The exact counts asserted
// below only hold if all three sockets have already been admitted.
TEST(Realtime, FansOutToTheRightTenantAndPermissionOnly) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  const auto store = svc.demo().store_tenant_id;
  WsConnection owner_dental(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  WsConnection staff_dental(svc.endpoint(), realtime_target(dental), {{"Cookie", employee.cookie_header()}});
  WsConnection owner_store(svc.endpoint(), realtime_target(store), {{"Cookie", owner.cookie_header()}});
  // Both dental sockets and the store socket must be registered with the hub before publishing.
  // Otherwise publish_update could return a smaller count.
  wait_for_connections(svc.app(), dental, 2);
  wait_for_connections(svc.app(), store, 1);

  // Everyone in the dental clinic with configuration:read.
  EXPECT_EQ(svc.app().publish_update(dental, "dental_changes", "party:read", std::string("patient-1")), 2u);
  for (auto* ws : {&owner_dental, &staff_dental}) {
    auto text = ws->read(5s);
    ASSERT_TRUE(text);
    auto message = Json::parse(*text);
    EXPECT_EQ(message["kind"], "update");
    EXPECT_EQ(message["tenantId"], dental);
    EXPECT_EQ(message["resourceType"], "dental_changes");
    EXPECT_EQ(message["resourceId"], "patient-1");
    EXPECT_EQ(message["requiredPermission"], "party:read");
    EXPECT_TRUE(message["messageId"].is_string());
    EXPECT_TRUE(message["occurredAt"].is_string());
  }
  // Only holders of the permission.
  EXPECT_EQ(svc.app().publish_update(dental, "commercial_document", "audit:read"), 1u);
  auto audit = owner_dental.read(5s);
  ASSERT_TRUE(audit);
  EXPECT_EQ(Json::parse(*audit)["resourceType"], "commercial_document");
  // A notification reaches its recipients.
  svc.app().notify(dental, "inventory.oversell", "Oversold", "بيع زائد", Json::object(),
                   {"notifications:read"});
  for (auto* ws : {&owner_dental, &staff_dental}) {
    auto text = ws->read(5s);
    ASSERT_TRUE(text);
    auto message = Json::parse(*text);
    EXPECT_EQ(message["kind"], "notification");
    EXPECT_EQ(message["notificationType"], "inventory.oversell");
    EXPECT_TRUE(message["notificationId"].is_string());
  }
  // The store tenant's connection got none of these; its own update arrives first.
  EXPECT_EQ(svc.app().publish_update(store, "configuration", "configuration:read"), 1u);
  auto store_message = owner_store.read(5s);
  ASSERT_TRUE(store_message);
  EXPECT_EQ(Json::parse(*store_message)["tenantId"], store);
  // And the staff member never got the audit update (nothing else is queued).
  EXPECT_FALSE(staff_dental.read(300ms));
}

// Saving a preference override is user-scoped. Only the saving user's connection receives the
// configuration update, even though both users are in the same tenant.
TEST(Realtime, PreferenceChangePublishesAConfigurationUpdateToThatUser) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection mine(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  WsConnection theirs(svc.endpoint(), realtime_target(dental), {{"Cookie", employee.cookie_header()}});
  wait_for_connections(svc.app(), dental, 2);
  ASSERT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental),
                     R"({"overrides":{"theme.mode":"dark"}})")
                .status,
            200);
  auto text = mine.read(5s);
  ASSERT_TRUE(text);
  auto message = Json::parse(*text);
  EXPECT_EQ(message["kind"], "update");
  EXPECT_EQ(message["resourceType"], "configuration");
  // Same 300ms silence check: the employee shares the tenant but did not change anything.
  EXPECT_FALSE(theirs.read(300ms));
}

// publish_tenant_configuration returns the new version number. That number must match the version
// pushed to every tenant connection and the versionNumber a later GET reports.
TEST(Realtime, PublishedTenantConfigurationIsAnnouncedToTheTenant) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection mine(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  WsConnection theirs(svc.endpoint(), realtime_target(dental), {{"Cookie", employee.cookie_header()}});
  wait_for_connections(svc.app(), dental, 2);
  auto version = svc.app().publish_tenant_configuration(dental, {{"theme.displayFont", "tajawal"}});
  for (auto* ws : {&mine, &theirs}) {
    auto text = ws->read(5s);
    ASSERT_TRUE(text);
    auto message = Json::parse(*text);
    EXPECT_EQ(message["resourceType"], "configuration");
    EXPECT_EQ(message["version"], version);
  }
  auto config = svc.call("GET", "/api/v1/tenant/configuration", employee.headers(dental)).json();
  EXPECT_EQ(config["versionNumber"], version);
  EXPECT_EQ(config["values"]["theme.displayFont"], "tajawal");
  EXPECT_EQ(config["values"]["locale.code"], "ar");  // earlier overrides are kept
}

// Logging out ends the session, and the server closes that session's open sockets with the same
// 4401 used for a missing session. The socket is not left open.
TEST(Realtime, LogoutClosesTheSessionsConnectionsWith4401) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection ws(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  wait_for_connections(svc.app(), dental, 1);
  ASSERT_EQ(svc.call("POST", "/api/v1/auth/logout", owner.headers()).status, 204);
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4401);
}

// The service is held in a unique_ptr so that server().stop() can be called from another thread
// while the fixture stays alive.
TEST(Realtime, ShutdownClosesWith1001) {
  auto svc = std::make_unique<TestService>();
  auto owner = svc->sign_in_owner();
  WsConnection ws(svc->endpoint(), realtime_target(svc->demo().dental_tenant_id),
                  {{"Cookie", owner.cookie_header()}});
  wait_for_connections(svc->app(), svc->demo().dental_tenant_id, 1);
  // Stopping runs on its own thread so the main thread can read the close frame at the same time.
  // The lambda captures svc by reference, so it is joined before svc is destroyed.
  std::thread stopper([&] { svc->server().stop(); });
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 1001);
  // Joined last, after the 1001 close has been checked, whether stop returned early or only once
  // the socket closed.
  stopper.join();
}

// Runs once over plain TCP and once over TLS. Frame bytes that arrive in the same read as the
// upgrade headers must not be dropped by either transport.
TEST(Realtime, AFrameSentWithTheHandshakeIsRead) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "tls" : "plain");
    TestService svc(tls ? with_tls() : TestServiceOptions{});
    auto owner = svc.sign_in_owner();
    HttpConnection conn(svc.endpoint());
    const std::string handshake = "GET " + realtime_target(svc.demo().dental_tenant_id) +
                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\nCookie: " +
                                  owner.cookie_header() + "\r\n\r\n";
    // A ping with the payload "hi", masked as a client must, in the same write as the handshake.
    const std::string ping = {'\x89', '\x82', '\x01', '\x02', '\x03', '\x04', 'h' ^ '\x01', 'i' ^ '\x02'};
    // Handshake and ping go out in one raw write, so the server sees the frame bytes right after
    // the blank line that ends the headers.
    auto upgraded = conn.raw(handshake + ping, 5s);
    ASSERT_EQ(upgraded.status, 101) << upgraded.body;
    // The server's pong, unmasked, with the same payload.
    EXPECT_EQ(conn.read_bytes(4, 5s), std::string("\x8a\x02hi", 4));
    // A handshake far larger than a frame (a long cookie line) still upgrades and is admitted.
    WsConnection large(svc.endpoint(), realtime_target(svc.demo().dental_tenant_id),
                       {{"Cookie", owner.cookie_header() + "; padding=" + std::string(8 * 1024, 'p')}});
    // The count of 2 is the raw upgraded connection plus the large-cookie one. Both were admitted,
    // so the oversized header block did not stop the upgrade.
    wait_for_connections(svc.app(), svc.demo().dental_tenant_id, 2);
  }
}

// The per-connection queue is capped at 256 × 1024 = 262,144 bytes. Each message carries 64 × 1024
// = 65,536 bytes of padding, so only a few can wait in the server's queue once the idle client's
// socket buffers are full.
TEST(Realtime, AClientThatStopsReadingIsDropped) {
  TestServiceOptions opts;
  opts.tweak_server = [](service::ServerOptions& o) { o.realtime_queue_bytes = 256 * 1024; };
  TestService svc(opts);
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  // Never read: once the socket buffers are full, the server's queue grows.
  WsConnection idle(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  wait_for_connections(svc.app(), dental, 1);
  const Json large = {{"kind", "update"}, {"padding", std::string(64 * 1024, 'x')}};
  // Far more than loopback socket buffers hold; the hub stops counting the connection once dropped.
  for (int i = 0; i < 1000 && svc.app().hub().publish(dental, large, "configuration:read") > 0; ++i) {
  }
  // publish returning 0 ends the loop early, at most 1000 tries (about 64 MiB). The drop may still
  // be in progress, so the count is polled for up to 10s.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (svc.app().hub().connection_count(dental) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(svc.app().hub().connection_count(dental), 0u);
  // A client that reads is served as before.
  WsConnection reader(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  // A fresh reader on the same tenant and user must be admitted and sent the full 65,536-byte
  // padding. Dropping the idle client left no broken state behind.
  wait_for_connections(svc.app(), dental, 1);
  EXPECT_EQ(svc.app().hub().publish(dental, large, "configuration:read"), 1u);
  auto text = reader.read(5s);
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text)["padding"].get<std::string>().size(), 64u * 1024);
}

// The per-user cap is 2 and counts sockets across all tenants. Here one dental and one store
// socket use up the owner's allowance.
TEST(Realtime, ConnectionsPerUserAreCapped) {
  TestServiceOptions opts;
  opts.tweak_server = [](service::ServerOptions& o) { o.realtime_connections_per_user = 2; };
  TestService svc(opts);
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  const Headers cookie = {{"Cookie", owner.cookie_header()}};
  auto first = std::make_unique<WsConnection>(svc.endpoint(), realtime_target(dental), cookie);
  // Across tenants: the user's connections count together.
  WsConnection second(svc.endpoint(), realtime_target(svc.demo().store_tenant_id), cookie);
  wait_for_connections(svc.app(), dental, 1);
  wait_for_connections(svc.app(), svc.demo().store_tenant_id, 1);
  // The third socket goes over the cap. It gets 1008 with reason "too_many_connections", not a
  // silent drop or an auth close code.
  WsConnection third(svc.endpoint(), realtime_target(dental), cookie);
  EXPECT_FALSE(third.read(5s));
  EXPECT_EQ(third.close_code(), 1008);
  EXPECT_EQ(third.close_reason(), "too_many_connections");
  // Another user is not affected.
  WsConnection staff(svc.endpoint(), realtime_target(dental), {{"Cookie", employee.cookie_header()}});
  wait_for_connections(svc.app(), dental, 2);
  // A closed connection makes room.
  first->close();
  // Resetting the pointer destroys the first connection after its close, giving back one of the
  // owner's two slots.
  first.reset();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Waits for the dental count to fall from 2 (first plus staff) to 1 (staff only). Opening
  // "again" before the slot is returned could be refused.
  while (svc.app().hub().connection_count(dental) > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(svc.app().hub().connection_count(dental), 1u);
  WsConnection again(svc.endpoint(), realtime_target(dental), cookie);
  wait_for_connections(svc.app(), dental, 2);
  // 2 connections receive it: the employee's staff socket and the owner's "again" socket, which
  // was admitted once the cap had room.
  EXPECT_EQ(svc.app().publish_update(dental, "configuration", "configuration:read"), 2u);
  EXPECT_TRUE(again.read(5s));
}

TEST(Realtime, WorksOverTls) {
  TestService svc(with_tls());
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection ws(svc.endpoint(), realtime_target(dental), {{"Cookie", owner.cookie_header()}});
  wait_for_connections(svc.app(), dental, 1);
  svc.app().publish_update(dental, "configuration", "configuration:read");
  auto text = ws.read(5s);
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text)["resourceType"], "configuration");
  // Over TLS the session check still applies: a socket with no cookie is closed with 4401, as on
  // plain TCP.
  WsConnection anonymous(svc.endpoint(), realtime_target(dental), {});
  EXPECT_FALSE(anonymous.read(5s));
  EXPECT_EQ(anonymous.close_code(), 4401);
}

}  // namespace
}  // namespace n6::test
