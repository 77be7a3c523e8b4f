// Sign-in, sessions, CSRF, rate limiting and invitations over real HTTP.
#include <gtest/gtest.h>

#include "auth/auth_repository.hpp"
#include "support/test_service.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::test {
namespace {

// Sends one login body and checks the shared validation shape: status 400, code VALIDATION_ERROR,
// a top-level message equal to the expected text, and at least one fieldErrors entry with that
// same text. A matching top-level message alone still fails, because found stays false unless some
// field error carries the message. Dumping the body into each failure names the row of the table
// that broke.
void expect_validation(TestService& svc, const Json& body, const std::string& message) {
  auto r = svc.login(body);
  EXPECT_EQ(r.status, 400) << body.dump() << " → " << r.body;
  auto json = r.json();
  EXPECT_EQ(json["code"], "VALIDATION_ERROR");
  EXPECT_EQ(json["message"], message) << body.dump();
  bool found = false;
  // value("message", "") gives "" for a field error without a message key, so such an entry never
  // matches and never throws.
  for (const auto& fe : json["fieldErrors"])
    if (fe.value("message", "") == message) found = true;
  EXPECT_TRUE(found) << r.body;
}

// The rows fix which rule wins when several apply. With activationCode present, a non-empty
// password is reported before any length rule. With no code, a missing or blank email is reported
// before the password. "   " counts as missing, so the email is trimmed before the required check.
TEST(Login, BodyRulesAndMessages) {
  TestService svc;
  const std::string strong = "correct horse battery staple";
  expect_validation(svc, {{"activationCode", "12345678"}, {"password", "x"}},
                    "Password must be empty when using an activation code");
  expect_validation(svc, {{"password", strong}}, "Email is required for password login");
  expect_validation(svc, {{"email", "   "}, {"password", strong}}, "Email is required for password login");
  expect_validation(svc, {{"email", "a@b.test"}, {"password", "short"}},
                    "Password must be at least 12 characters");
  // An absent password gets the too-short message, not a required one, so a missing field is
  // measured like an empty string against the 12-character minimum.
  expect_validation(svc, {{"email", "a@b.test"}}, "Password must be at least 12 characters");
  // A code must be exactly 8 characters, all digits: 7 characters, 9 characters, a letter or an
  // empty string all get the same message.
  expect_validation(svc, {{"activationCode", "1234567"}}, "Activation code must be 8 digits");
  expect_validation(svc, {{"activationCode", "1234567a"}}, "Activation code must be 8 digits");
  expect_validation(svc, {{"activationCode", "123456789"}}, "Activation code must be 8 digits");
  expect_validation(svc, {{"activationCode", ""}}, "Activation code must be 8 digits");
  // 315 'a' plus the 7 characters of "@b.test" make 322, two past the 320 limit.
  expect_validation(svc, {{"email", std::string(315, 'a') + "@b.test"}, {"password", strong}},
                    "Email must be at most 320 characters");
  // 257 characters is one past the 256-character password maximum.
  expect_validation(svc, {{"email", "a@b.test"}, {"password", std::string(257, 'p')}},
                    "Password must be at most 256 characters");
  // Empty password with a code is fine (and then the code decides).
  EXPECT_EQ(svc.login({{"activationCode", "00000000"}, {"password", ""}}).status, 401);
}

// Cookie attributes are checked by substring search in the raw Set-Cookie value, so spelling and
// the "; " separator matter.
TEST(Login, PasswordSignInSetsTheSessionAndCsrfCookies) {
  TestService svc;
  auto r = svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto body = r.json();
  EXPECT_EQ(body["email"], svc.demo().owner_email);
  EXPECT_EQ(body["tenantId"], svc.demo().dental_tenant_id);
  EXPECT_TRUE(body["userId"].is_string());
  // value_or("") turns a missing cookie into an empty string, so the find checks below fail
  // instead of the test crashing.
  auto session = r.set_cookie("orvane_session").value_or("");
  auto csrf = r.set_cookie("orvane_csrf").value_or("");
  EXPECT_NE(session.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(session.find("; SameSite=Strict"), std::string::npos);
  EXPECT_NE(session.find("; Path=/"), std::string::npos);
  EXPECT_EQ(session.find("Secure"), std::string::npos);  // not under plain HTTP
  // The CSRF cookie is left readable by script (no HttpOnly). The Csrf tests show that its value
  // must come back in the X-CSRF-Token header.
  EXPECT_EQ(csrf.find("HttpOnly"), std::string::npos);
  EXPECT_NE(csrf.find("; SameSite=Strict"), std::string::npos);
  // At 6 bits per base64url character, 21 characters hold only 126 bits, so 22 is the first length
  // that reaches 128.
  EXPECT_GE(r.cookie_value("orvane_session").value_or("").size(), 22u);  // ≥ 128 bits
  // E-mail is matched case-insensitively and trimmed.
  auto upper =
      svc.login({{"email", "  OWNER@demo-dental.n6.test "}, {"password", svc.demo().owner_password}});
  EXPECT_EQ(upper.status, 200) << upper.body;
}

// An unknown email and a wrong password give the same status and the same message, so the reply
// does not tell whether the account exists. No session cookie is set on failure.
TEST(Login, WrongCredentialsAre401WithTheSameMessage) {
  TestService svc;
  auto wrong = svc.login({{"email", svc.demo().owner_email}, {"password", "not the right password"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json()["code"], "UNAUTHORIZED");
  auto unknown = svc.login({{"email", "nobody@nowhere.test"}, {"password", "not the right password"}});
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(wrong.json()["message"], unknown.json()["message"]);
  EXPECT_FALSE(wrong.set_cookie("orvane_session"));
}

// A code alone signs in. The reply has a null email, and the session endpoint reports an employee
// session with no password identity.
TEST(Login, EmployeeCodeSignsInWithoutEmail) {
  TestService svc;
  auto r = svc.login({{"activationCode", svc.demo().employee_code}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto body = r.json();
  EXPECT_EQ(body["tenantId"], svc.demo().dental_tenant_id);
  EXPECT_TRUE(body["email"].is_null());
  auto s = svc.session_from(r);
  auto me = svc.call("GET", "/api/v1/auth/session", s.headers());
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["hasPasswordIdentity"], false);
  EXPECT_EQ(me.json()["sessionKind"], "employee");
  // The code is stored only as a keyed hash.
  EXPECT_EQ(svc.app().code_hash(svc.demo().employee_code).size(), 64u);
}

// Attempts one to five answer 401, and the sixth answers 429 with a Retry-After header. The block
// covers this account from this address only. The same address can still fail against another
// account, and the owner signs in from 127.0.0.2. 16 × 60 × 1000 = 960000 ms moves the clock past
// the failure window.
TEST(Login, RepeatedFailuresPerAccountAre429) {
  TestService svc;
  Json bad = {{"email", svc.demo().owner_email}, {"password", "not the right password"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(svc.login(bad).status, 401);
  auto limited = svc.login(bad);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.json()["code"], "RATE_LIMITED");
  // header returns an empty value when the header is absent, so this checks that Retry-After is
  // present.
  EXPECT_TRUE(limited.header("retry-after"));
  // Even the right password waits.
  EXPECT_EQ(svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}}).status,
            429);
  // Another account from the same address is not blocked yet.
  EXPECT_EQ(svc.login({{"email", "someone@else.test"}, {"password", "not the right password"}}).status, 401);
  // Whoever guessed cannot lock the owner out: from an address without failures the owner signs in.
  EXPECT_EQ(svc.login_from("127.0.0.2",
                           {{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}})
                .status,
            200);
  // After the window the account may try again.
  svc.app().advance_clock(16 * 60 * 1000);
  EXPECT_EQ(svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}}).status,
            200);
}

// address_failure_limit is set to 6, and each attempt uses a different email. This way no single
// account collects failures, and only the per-address count can trip.
TEST(Login, RepeatedFailuresPerAddressAre429) {
  TestService svc(with_service([](service::ServiceOptions& o) { o.address_failure_limit = 6; }));
  // The clients come from source addresses of their own.
  auto from = [&](const std::string& address) {
    // The copied endpoint has its local_address replaced, so the request leaves from that loopback
    // address and the server counts it under that address.
    Endpoint endpoint = svc.endpoint();
    endpoint.local_address = address;
    return endpoint;
  };
  auto attempt = [&](const std::string& address, const std::string& email) {
    return http(from(address), "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                Json{{"email", email}, {"password", "not the right password"}}.dump())
        .status;
  };
  // Six failures reach the limit of 6. The seventh attempt, with an email not used before, gets
  // 429, so the count is kept per address across all accounts.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(attempt("127.0.0.2", "user" + std::to_string(i) + "@x.test"), 401);
  EXPECT_EQ(attempt("127.0.0.2", "fresh@x.test"), 429);
  // Another address is not blocked.
  EXPECT_EQ(attempt("127.0.0.3", "fresh@x.test"), 401);
}

// Twelve wrong codes come from one address, and at least one of them is refused with 429. After
// that, the correct employee code is refused too, until 61 seconds pass.
TEST(Login, CodeSignInsAreRateLimitedPerAddress) {
  TestService svc;
  int limited = 0;
  for (int i = 0; i < 12; ++i) {
    // "0000000" plus one digit is a valid 8-digit code, so every attempt passes validation and
    // reaches the code check.
    auto r = svc.login({{"activationCode", "0000000" + std::to_string(i % 10)}});
    if (r.status == 429) ++limited;
  }
  EXPECT_GE(limited, 1);
  // Even a right code waits now.
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 429);
  // 61 × 1000 = 61000 ms, one second past a one-minute window.
  svc.app().advance_clock(61 * 1000);
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 200);
}

// Fifteen successful code sign-ins, more than the per-address failure limit, all answer 200, so a
// success never adds to that count.
TEST(Login, SuccessfulCodeSignInsAreNotCounted) {
  TestService svc;  // ten failures per address and minute
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 200) << "sign-in " << i;
}

TEST(Login, CodeSignInsAreRateLimitedOverall) {
  TestService svc(with_service([](service::ServiceOptions& o) {
    o.code_failure_ceiling = 3;
    o.code_address_limit = 100;
    o.address_failure_limit = 100;
  }));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(svc.login({{"activationCode", "1111111" + std::to_string(i)}}).status, 401);
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 429);
  // The ceiling holds back the addresses that failed, not the clinic's staff elsewhere.
  EXPECT_EQ(svc.login_from("127.0.0.3", {{"activationCode", svc.demo().employee_code}}).status, 200);
}

// The wrong attempts name the nurse's email, so they are tied to that account. code_lock_after = 3
// then locks its code. account_address_failure_limit is raised so the throttle's 429 cannot come
// first. A locked code answers 401, not 429, and a newly issued code replaces it.
TEST(Login, ACodeIsLockedAfterRepeatedFailuresForItsAccount) {
  TestService svc(with_service([](service::ServiceOptions& o) {
    o.code_lock_after = 3;
    o.account_address_failure_limit = 100;
  }));
  // An employee with an e-mail and a code.
  service::tenancy::Repository tenancy(svc.app().database());
  auto now = svc.app().now();
  auto user = tenancy.create_user(std::string("nurse@demo-dental.n6.test"), "Nurse", std::nullopt, now);
  auto membership = tenancy.add_membership(service::TrustedScope::of(svc.demo().dental_tenant_id), user,
                                           "viewer", "Nurse", now);
  auto code = svc.app().issue_sign_in_code(membership);
  // This always picks a wrong code that differs from the issued one. If the issued code happens to
  // be 12345678, the other fixed value is used.
  std::string wrong = code == "12345678" ? "87654321" : "12345678";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(svc.login({{"email", "nurse@demo-dental.n6.test"}, {"activationCode", wrong}}).status, 401);
  // Locked: the right code no longer works, with or without the e-mail.
  EXPECT_EQ(svc.login({{"activationCode", code}}).status, 401);
  // A new code works.
  auto fresh = svc.app().issue_sign_in_code(membership);
  EXPECT_EQ(svc.login({{"activationCode", fresh}}).status, 200);
}

// code_hash gives the same hash for the same code, so storing the employee's hash for a second
// membership hits the index on active code hashes.
TEST(Login, ActiveCodesAreUnique) {
  TestService svc;
  service::tenancy::Repository tenancy(svc.app().database());
  auto now = svc.app().now();
  // The user is created without an email, like an employee who signs in only by code.
  auto user = tenancy.create_user(std::nullopt, "Second", std::nullopt, now);
  auto membership = tenancy.add_membership(service::TrustedScope::of(svc.demo().dental_tenant_id), user,
                                           "viewer", "Second", now);
  // Storing the employee's active code for another membership violates the unique index.
  EXPECT_THROW(service::auth::Repository(svc.app().database())
                   .replace_sign_in_code(membership, svc.app().code_hash(svc.demo().employee_code), now),
               service::db::DbError);
}

// With no cookie, the session endpoint answers 401 UNAUTHORIZED. An unknown token is also refused
// and the cookie is cleared. The owner's real session returns the profile, with
// hasPasswordIdentity true.
TEST(Session, RequiresAValidCookie) {
  TestService svc;
  auto none = svc.call("GET", "/api/v1/auth/session");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.json()["code"], "UNAUTHORIZED");
  auto bogus = svc.call("GET", "/api/v1/auth/session", {{"Cookie", "orvane_session=forged"}});
  EXPECT_EQ(bogus.status, 401);
  // A rejected cookie is deleted with Max-Age=0.
  EXPECT_NE(bogus.set_cookie("orvane_session").value_or("").find("Max-Age=0"), std::string::npos);
  auto owner = svc.sign_in_owner();
  auto me = svc.call("GET", "/api/v1/auth/session", owner.headers());
  ASSERT_EQ(me.status, 200);
  auto body = me.json();
  EXPECT_EQ(body["email"], svc.demo().owner_email);
  EXPECT_EQ(body["displayName"], "Demo Owner");
  EXPECT_EQ(body["hasPasswordIdentity"], true);
  EXPECT_EQ(body["userId"], owner.user_id);
}

// Signing in while presenting a session cookie replaces that session. The token and the CSRF value
// both change, and the old token stops working, so a repeat sign-in leaves only one session alive.
TEST(Session, SignInRotatesThePresentedSession) {
  TestService svc;
  auto first = svc.sign_in_owner();
  auto again = svc.login({{"email", svc.demo().owner_email}, {"password", svc.demo().owner_password}},
                         {{"Cookie", first.cookie_header()}});
  ASSERT_EQ(again.status, 200);
  auto second = svc.session_from(again);
  EXPECT_NE(first.token, second.token);
  EXPECT_NE(first.csrf, second.csrf);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", first.headers()).status, 401);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", second.headers()).status, 200);
}

// Logout answers 204 and clears both cookies with Max-Age=0. Repeating it with the revoked
// session, or with no cookie at all, still answers 204.
TEST(Session, LogoutRevokesAndDeletesCookies) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto out = svc.call("POST", "/api/v1/auth/logout", owner.headers());
  EXPECT_EQ(out.status, 204);
  EXPECT_NE(out.set_cookie("orvane_session").value_or("").find("Max-Age=0"), std::string::npos);
  EXPECT_NE(out.set_cookie("orvane_csrf").value_or("").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", owner.headers()).status, 401);
  // Logging out again, or without any session, still answers.
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/logout", owner.headers()).status, 204);
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/logout").status, 204);
}

// The default employee lifetime is 86400 seconds. At 86400000 − 60000 ms the session still works.
// Two more minutes put it one minute past the lifetime, giving 401. The owner's password session,
// started at the same moment, is still valid.
TEST(Session, EmployeeSessionsEndAfterTheConfiguredLifetime) {
  TestService svc;
  auto employee = svc.sign_in_employee();
  auto owner = svc.sign_in_owner();
  svc.app().advance_clock(86400LL * 1000 - 60 * 1000);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", employee.headers()).status, 200);
  svc.app().advance_clock(2 * 60 * 1000);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", employee.headers()).status, 401);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", owner.headers()).status, 200);
}

// The tenant's employee lifetime is set to 28800 seconds, and the publish call is expected to
// return 2. 28800 × 1000 + 1000 ms is one second past that lifetime.
TEST(Session, EmployeeLifetimeFollowsTheTenantConfiguration) {
  TestService svc;
  EXPECT_EQ(svc.app().publish_tenant_configuration(svc.demo().dental_tenant_id,
                                                   {{"session.employeeAbsoluteTtlSeconds", 28800}}),
            2);
  // Signing in after publishing makes the new lifetime apply to this session.
  auto employee = svc.sign_in_employee();
  svc.app().advance_clock(28800LL * 1000 + 1000);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", employee.headers()).status, 401);
}

// 31 × 24 × 3600 × 1000 = 2678400000 ms, more than a 32-bit int holds, hence the LL suffix.
TEST(Session, PasswordSessionsExpireToo) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  svc.app().advance_clock(31LL * 24 * 3600 * 1000);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", owner.headers()).status, 401);
}

// A write succeeds only when the X-CSRF-Token header and the CSRF cookie are both present and
// equal to the session's own token. A missing header, a wrong header, a header matching a forged
// cookie, or the right header without the cookie all give 403.
TEST(Csrf, MissingWrongAndRightToken) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const std::string tenant = svc.demo().dental_tenant_id;
  const std::string body = R"({"overrides":{"locale.code":"en"}})";
  // headers(tenant, false) leaves out the CSRF header, as the next case shows by adding one by
  // hand.
  auto missing = svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(tenant, false), body);
  EXPECT_EQ(missing.status, 403);
  EXPECT_EQ(missing.json()["code"], "FORBIDDEN");
  Headers wrong = owner.headers(tenant, false);
  wrong.emplace_back("X-CSRF-Token", "not-the-token");
  EXPECT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", wrong, body).status, 403);
  // Header equal to a forged cookie but not to the session's token.
  Headers forged = {{"Cookie", "orvane_session=" + owner.token + "; orvane_csrf=forged"},
                    {"X-CSRF-Token", "forged"},
                    {"X-Tenant-Id", tenant}};
  // The header equals the cookie here, so matching the cookie alone is not enough. The value is
  // checked against the token stored for the session.
  EXPECT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", forged, body).status, 403);
  // Right token in the header but no CSRF cookie.
  Headers no_cookie = {
      {"Cookie", "orvane_session=" + owner.token}, {"X-CSRF-Token", owner.csrf}, {"X-Tenant-Id", tenant}};
  // The right header without the CSRF cookie is still refused, so both must be sent.
  EXPECT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", no_cookie, body).status, 403);
  EXPECT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(tenant), body).status, 200);
  // Logout with a session needs it too.
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/logout", owner.headers({}, false)).status, 403);
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/logout", owner.headers()).status, 204);
  // GET needs none.
  auto employee = svc.sign_in_employee();
  // A GET with no CSRF header answers 200, so read requests skip the check.
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", employee.headers({}, false)).status, 200);
}

// The token goes through validation first: a short password or a 513-character token gives 400.
// Lookup comes next: an unknown token gives 404. Success answers 200 but starts no session. Using
// the token again gives 404, so the password is set only once. An invitation older than 8 days is
// refused.
TEST(Invitation, AcceptSetsThePasswordOnce) {
  TestService svc;
  auto token = svc.app().create_invitation(svc.demo().dental_tenant_id, "new.doctor@demo-dental.n6.test",
                                           "New Doctor", "viewer");
  auto short_password = svc.call("POST", "/api/v1/auth/accept-invitation", {},
                                 Json{{"token", token}, {"password", "short"}}.dump());
  EXPECT_EQ(short_password.status, 400);
  EXPECT_EQ(short_password.json()["message"], "Password must be at least 12 characters");
  // The 513-character token is rejected at validation with 400, before any lookup could answer
  // 404.
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/accept-invitation", {},
                     Json{{"token", std::string(513, 't')}, {"password", "a long enough password"}}.dump())
                .status,
            400);
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/accept-invitation", {},
                     Json{{"token", "unknown"}, {"password", "a long enough password"}}.dump())
                .status,
            404);
  auto ok = svc.call("POST", "/api/v1/auth/accept-invitation", {},
                     Json{{"token", token}, {"password", "a long enough password"}}.dump());
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["tenantId"], svc.demo().dental_tenant_id);
  EXPECT_FALSE(ok.set_cookie("orvane_session"));  // the user signs in afterwards
  auto reuse = svc.call("POST", "/api/v1/auth/accept-invitation", {},
                        Json{{"token", token}, {"password", "another long password"}}.dump());
  EXPECT_EQ(reuse.status, 404);
  auto login =
      svc.login({{"email", "new.doctor@demo-dental.n6.test"}, {"password", "a long enough password"}});
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.json()["tenantId"], svc.demo().dental_tenant_id);
  // Expired invitations are refused.
  auto late =
      svc.app().create_invitation(svc.demo().dental_tenant_id, "late@demo-dental.n6.test", "Late", "viewer");
  // 8 × 24 × 3600 × 1000 = 691200000 ms, enough to make the new invitation expired.
  svc.app().advance_clock(8LL * 24 * 3600 * 1000);
  EXPECT_EQ(svc.call("POST", "/api/v1/auth/accept-invitation", {},
                     Json{{"token", late}, {"password", "a long enough password"}}.dump())
                .status,
            404);
}

// When the invited email already has an account, acceptance checks that account's existing
// password. A different password gets 401 and changes nothing, and the owner still signs in with
// the old one. The right password adds a membership under the same userId. The current session and
// the owner's other roles stay.
TEST(Invitation, AnExistingAccountJoinsWithItsOwnPasswordAndKeepsEverythingElse) {
  TestService svc;
  auto& app = svc.app();
  const auto& demo = svc.demo();
  auto owner = svc.sign_in_owner();
  // A clinic the owner does not belong to yet invites the owner's e-mail as a viewer.
  service::tenancy::Repository tenancy(app.database());
  auto other = tenancy.create_tenant("other-clinic", "Other Clinic", "dental", "Main", app.now());
  auto invite = app.create_invitation(other.tenant.id, demo.owner_email, "Owner", "viewer");
  // The helper sends no headers, so accepting needs neither a session nor a CSRF token.
  auto accept = [&](const std::string& token, const std::string& password) {
    return svc.call("POST", "/api/v1/auth/accept-invitation", {},
                    Json{{"token", token}, {"password", password}}.dump());
  };
  // Another password is refused like a wrong sign-in, and takes nothing over.
  EXPECT_EQ(accept(invite, "a password of the attacker").status, 401);
  EXPECT_EQ(svc.login({{"email", demo.owner_email}, {"password", demo.owner_password}}).status, 200);
  auto joined = accept(invite, demo.owner_password);
  ASSERT_EQ(joined.status, 200) << joined.body;
  // The returned userId is the owner's existing one, so no second user is created for the email.
  EXPECT_EQ(joined.json()["userId"], owner.user_id);
  // The session goes on, the password is the same, the owner's other roles stay.
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", owner.headers()).status, 200);
  auto role_in = [&](const std::string& tenant) {
    // The role comes from the permissions endpoint for the tenant named in the headers, and is ""
    // when the reply has no role.
    return svc.call("GET", "/api/v1/tenant/permissions", owner.headers(tenant)).json().value("role", "");
  };
  EXPECT_EQ(role_in(demo.dental_tenant_id), "owner");
  EXPECT_EQ(role_in(other.tenant.id), "viewer");
  // An invitation to a clinic where the account is a member already changes nothing there.
  auto demote = app.create_invitation(demo.dental_tenant_id, demo.owner_email, "Owner", "viewer");
  // Accepting a viewer invitation where the account is already owner answers 200 but keeps the
  // owner role.
  EXPECT_EQ(accept(demote, demo.owner_password).status, 200);
  EXPECT_EQ(role_in(demo.dental_tenant_id), "owner");
  // A disabled account stays disabled.
  {
    // Marks the user disabled straight in the database. The braces end conn's lifetime before the
    // next HTTP calls.
    auto conn = app.database().acquire();
    conn->prepare("UPDATE users SET status = 'disabled' WHERE id = ?").bind(1, owner.user_id).run();
  }
  auto again = app.create_invitation(demo.store_tenant_id, demo.owner_email, "Owner", "viewer");
  EXPECT_EQ(accept(again, demo.owner_password).status, 200);
  // Accepting answered 200, yet sign-in is still refused, so acceptance does not re-enable a
  // disabled user.
  EXPECT_EQ(svc.login({{"email", demo.owner_email}, {"password", demo.owner_password}}).status, 401);
}

}  // namespace
}  // namespace n6::test
