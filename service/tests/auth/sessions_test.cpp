// The signed-in user's recent sign-ins and the revocation of their sessions, over real HTTP.
#include <gtest/gtest.h>

#include "auth/user_agent.hpp"
#include "support/test_service.hpp"

namespace n6::test {
namespace {

using namespace std::chrono_literals;

// Each agent string maps to a device type and a "browser · system" label, and unrecognised agents
// give "unknown" with an empty label. The rows pin these choices: an iPad is a tablet on iPadOS,
// Android without "Mobile" is a tablet, Edg/ wins over the Chrome token, and an app token at the
// end replaces the browser name.
TEST(UserAgent, DeviceKindSystemAndBrowser) {
  struct Case {
    const char* agent;
    const char* type;
    const char* label;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 "
       "Safari/537.36 Edg/124.0",
       "desktop", "Edge · Windows"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 "
       "Safari/605.1.15",
       "desktop", "Safari · macOS"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.4 Mobile/15E148 Safari/604.1",
       "mobile", "Safari · iOS"},
      {"Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X) AppleWebKit/605.1.15 Version/17.4 Safari/604.1",
       "tablet", "Safari · iPadOS"},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/124.0 Mobile Safari/537.36",
       "mobile", "Chrome · Android"},
      {"Mozilla/5.0 (Linux; Android 13; SM-X700) AppleWebKit/537.36 Chrome/124.0 Safari/537.36", "tablet",
       "Chrome · Android"},
      {"Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0", "desktop",
       "Firefox · Linux"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
       "Safari/605.1.15 "
       "N6Dental/desktop",
       "desktop", "N6 Dental · Linux"},
      {"curl/8.5.0", "unknown", ""},
      {"", "unknown", ""},
  };
  // Streaming c.agent into each failure names the row that broke.
  for (const auto& c : cases) {
    auto info = service::auth::describe_user_agent(c.agent);
    EXPECT_EQ(info.device_type, c.type) << c.agent;
    EXPECT_EQ(info.label, c.label) << c.agent;
  }
}

// The owner signs in four times with different agents, and the clock advances 1000 ms before each
// so every timestamp differs. The history holds only the three latest, newest first: entries[0] is
// the fourth sign-in (Android tablet) and entries[2] the second (Windows Chrome), so the Firefox
// one is dropped. The employee's sign-in is absent here, and the employee sees only that single
// entry, with no agent, hence "unknown".
TEST(LoginHistory, TheLatestThreeSignInsOfTheUser) {
  TestService svc;
  const char* agents[] = {
      "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/124.0 Safari/537.36",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) Version/17.4 Mobile/15E148 Safari/604.1",
      "Mozilla/5.0 (Linux; Android 13; SM-X700) AppleWebKit/537.36 Chrome/124.0 Safari/537.36",
  };
  Session last;
  for (const char* agent : agents) {
    svc.app().advance_clock(1000);
    auto r = svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}},
                       {{"User-Agent", agent}});
    ASSERT_EQ(r.status, 200) << r.body;
    last = svc.session_from(r);
  }
  auto employee = svc.sign_in_employee();
  auto history = svc.call("GET", "/api/v1/auth/login-history", last.headers());
  ASSERT_EQ(history.status, 200) << history.body;
  auto entries = history.json()["entries"];
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["deviceType"], "tablet");
  EXPECT_EQ(entries[0]["os"], "Android");
  EXPECT_EQ(entries[0]["browser"], "Chrome");
  EXPECT_EQ(entries[0]["deviceLabel"], "Chrome · Android");
  EXPECT_EQ(entries[1]["deviceType"], "mobile");
  EXPECT_EQ(entries[2]["deviceLabel"], "Chrome · Windows");
  // The timestamps are compared as strings, and the newer one sorts higher.
  EXPECT_GT(entries[0]["loggedInAt"].get<std::string>(), entries[1]["loggedInAt"].get<std::string>());
  // Another user sees only their own.
  auto theirs = svc.call("GET", "/api/v1/auth/login-history", employee.headers()).json()["entries"];
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0]["deviceType"], "unknown");
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/login-history").status, 401);
}

// Of three sessions, revoke-others ends only the owner's other one (revoked = 1). It keeps the
// calling session and leaves the employee's alone. A realtime socket opened with the revoked
// cookie is then closed with code 4401.
TEST(Sessions, SignOutOtherDevicesKeepsThisOne) {
  TestService svc;
  auto here = svc.sign_in_owner();
  auto there = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  WsConnection ws(svc.endpoint(), "/api/realtime?tenantId=" + dental, {{"Cookie", there.cookie_header()}});
  // Waiting until the tenant has one registered connection makes the revocation happen while the
  // socket is live.
  wait_for_connections(svc.app(), dental, 1);

  auto r = svc.call("POST", "/api/v1/auth/sessions/revoke-others", here.headers());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["revoked"], 1);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", here.headers()).status, 200);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", there.headers()).status, 401);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", employee.headers()).status, 200);  // someone else's
  // read yields nothing within 5 seconds, because the server closes the socket instead of sending.
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4401);
}

// Without the CSRF token, revoke-all answers 403 and the other session still works. With the
// token, both of the owner's sessions end (revoked = 2) and the cookie is cleared. A later call
// without a session answers 401.
TEST(Sessions, SignOutAllDevicesEndsThisOneToo) {
  TestService svc;
  auto here = svc.sign_in_owner();
  auto there = svc.sign_in_owner();
  // Without the CSRF token nothing happens.
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/sessions/revoke-all", here.headers({}, false)).status, 403);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", there.headers()).status, 200);

  auto r = svc.call("POST", "/api/v1/auth/sessions/revoke-all", here.headers());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["revoked"], 2);
  EXPECT_NE(r.set_cookie("orvane_session").value_or("").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", here.headers()).status, 401);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", there.headers()).status, 401);
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/sessions/revoke-all").status, 401);
}

}  // namespace
}  // namespace n6::test
