// The clinic's team over real HTTP: creating employees, roles and templates, sign-in codes,
// PIN resets, deactivation, and the rules that hold whoever calls.
#include <gtest/gtest.h>

#include "auth/auth_repository.hpp"
#include "common/security.hpp"
#include "support/test_service.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::test {
namespace {

using namespace std::chrono_literals;

// Base path of the member routes; action() appends "/<membershipId>/<what>" to it, and "/invite"
// is appended for invitations.
constexpr const char* kMembers = "/api/v1/tenant/members";
constexpr const char* kRoles = "/api/v1/tenant/roles";

// The demo clinic seen by one signed-in caller.
struct Clinic {
  // Held by reference, so a Clinic must not outlive the TestService; each test builds the service
  // first and its Clinics after it.
  TestService& svc;
  // The session whose headers every call sends; each call pairs it with the demo dental tenant.
  Session who;

  // Always the demo dental tenant. Calls under the store tenant bypass Clinic and go through
  // svc.call with that tenant's headers.
  std::string tenant() const { return svc.demo().dental_tenant_id; }
  Response get(const std::string& path) const { return svc.call("GET", path, who.headers(tenant())); }
  // Defaults to an empty object, so bodiless actions such as deactivate or reset-pin still send
  // "{}".
  Response post(const std::string& path, const Json& body = Json::object()) const {
    return svc.call("POST", path, who.headers(tenant()), body.dump());
  }
  Response patch(const std::string& path, const Json& body) const {
    return svc.call("PATCH", path, who.headers(tenant()), body.dump());
  }
  // Reads one page of up to 100 members. The counts the tests check (four demo members) rely on
  // the list fitting in that page.
  Json members() const { return get(std::string(kMembers) + "?limit=100").json()["members"]; }
  // Exact, case-sensitive match on the listed name. Returns null when no listed member has that
  // name.
  Json member(const std::string& name) const {
    for (const auto& m : members())
      if (m["name"] == name) return m;
    return nullptr;
  }
  // The membership id of the named member, or "" when the answer has no membershipId.
  std::string member_id(const std::string& name) const { return member(name).value("membershipId", ""); }
  // Finds a role by slug among the first 100 roles. Returns "" when none matches, which is how an
  // archived role is seen to be gone.
  std::string role_id(const std::string& slug) const {
    const Json roles = get(std::string(kRoles) + "?limit=100").json()["roles"];
    for (const auto& r : roles)
      if (r["slug"] == slug) return r["id"];
    return "";
  }
  // For example, action("Demo Viewer", "deactivate") gives
  // "/api/v1/tenant/members/<id>/deactivate". The id is looked up anew on each call, through this
  // caller's own member list.
  std::string action(const std::string& name, const std::string& what) const {
    return std::string(kMembers) + "/" + member_id(name) + "/" + what;
  }
};

// Checks both the status and the error code. An answer with no "code" compares as "", so a wrong
// success body fails on both checks.
void expect_error(const Response& r, int status, const std::string& code) {
  EXPECT_EQ(r.status, status) << r.body;
  EXPECT_EQ(r.json().value("code", ""), code) << r.body;
}

// Signs in with the activation code alone. A failed login is only a non-fatal expectation, and the
// session is still built from that answer.
Session sign_in_with_code(TestService& svc, const std::string& code) {
  auto r = svc.login({{"activationCode", code}});
  EXPECT_EQ(r.status, 200) << r.body;
  return svc.session_from(r);
}

// Gives "Demo Receptionist" a clinic template that may manage the team but holds little else,
// and returns that member's session.
Session team_lead(TestService& svc, const Clinic& owner) {
  // The role holds tenant:manage-permissions, which the team routes require, plus tenant:read and
  // party:read. Every escalation check in the tests compares against exactly these three.
  auto role = owner.post(
      kRoles,
      {{"name", "Team lead"}, {"permissions", {"tenant:read", "tenant:manage-permissions", "party:read"}}});
  EXPECT_EQ(role.status, 201) << role.body;
  auto changed = owner.patch(owner.action("Demo Receptionist", "role"), {{"roleId", role.json()["id"]}});
  EXPECT_EQ(changed.status, 200) << changed.body;
  return svc.sign_in_employee();
}

// Each route guarded by tenant:manage-permissions must answer 403 to a member who does not hold
// it, whatever the route does.
TEST(Team, EveryTeamRouteNeedsManagePermissionsOnTheService) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  const std::string receptionist = owner.member_id("Demo Receptionist");
  const std::string viewer_role = owner.role_id("viewer");
  int checked = 0;
  // Both demo staff codes are expected to lack tenant:manage-permissions, so every guarded route
  // must refuse each of them.
  for (const char* code : {svc.demo().employee_code.c_str(), svc.demo().manager_code.c_str()}) {
    Clinic staff{svc, sign_in_with_code(svc, code)};
    // Walks the router's own route table, so any route given this permission is checked without
    // being listed here, and it changes the expected count below.
    for (const auto& route : svc.app().router().routes()) {
      if (route.permission != "tenant:manage-permissions") continue;
      std::string path = route.pattern;
      // Path parameters are filled with real ids: Demo Receptionist's membership and the viewer
      // role. A refusal therefore comes from the permission check, not from a missing target.
      for (auto [param, value] : {std::pair{"{membershipId}", receptionist}, {"{id}", viewer_role}})
        if (auto at = path.find(param); at != std::string::npos)
          path.replace(at, std::string(param).size(), value);
      // One body serves every write route: it carries both a name and a roleId. GET routes are
      // sent no body.
      auto r = svc.call(route.method, "/api/v1" + path, staff.who.headers(staff.tenant()),
                        route.method == "GET" ? "" : Json{{"name", "X"}, {"roleId", viewer_role}}.dump());
      expect_error(r, 403, "PERMISSION_DENIED");
      ++checked;
    }
  }
  // If a route gains or loses this permission, the count changes by two, one for each staff
  // caller.
  EXPECT_EQ(checked, 2 * 10);  // members and roles lists, five member actions, three role changes
  // Nothing changed.
  EXPECT_EQ(owner.member("Demo Receptionist")["status"], "active");
  // Still four members and the receptionist still active: no refused call wrote anything.
  EXPECT_EQ(owner.members().size(), 4u);
}

TEST(Team, AnInvitedEmployeeWaitsUntilTheCodeSignsIn) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // The name is padded with spaces; the answer must give it trimmed.
  auto invited = owner.post(std::string(kMembers) + "/invite",
                            {{"name", "  Dr. Salma  "}, {"roleId", owner.role_id("viewer")}});
  ASSERT_EQ(invited.status, 201) << invited.body;
  auto answer = invited.json();
  EXPECT_EQ(answer["name"], "Dr. Salma");
  EXPECT_EQ(answer["roleSlug"], "viewer");
  EXPECT_EQ(answer["roleDisplayName"], "Viewer");
  const std::string code = answer["activationCode"];
  // The plain code appears only in this create answer; it must be 8 characters.
  ASSERT_EQ(code.size(), 8u);

  // Listed with its state, never with a code; the code is stored only as its keyed hash.
  auto listed = owner.get(std::string(kMembers) + "?limit=100");
  // Searches the raw body, so the code is found in no field of the listing at all.
  EXPECT_EQ(listed.body.find(code), std::string::npos);
  EXPECT_EQ(owner.member("Dr. Salma")["status"], "pending_activation");
  EXPECT_FALSE(owner.member("Dr. Salma").contains("activationCode"));
  {
    // The block ends the statement and the connection before the member signs in below.
    auto conn = svc.app().database().acquire();
    auto stmt =
        conn->prepare("SELECT code_hash FROM sign_in_codes WHERE membership_id = ? AND status = 'active'");
    stmt.bind(1, answer["membershipId"].get<std::string>());
    ASSERT_TRUE(stmt.step());
    // The stored value must equal the app's keyed hash of the plain code, not the code itself.
    EXPECT_EQ(stmt.text(0), svc.app().code_hash(code));
  }

  // The first sign-in activates the membership; the member acts with the role's permissions.
  Clinic salma{svc, sign_in_with_code(svc, code)};
  EXPECT_EQ(owner.member("Dr. Salma")["status"], "active");
  // The permissions answer names the role's slug; a viewer invite must sign in as "viewer".
  auto permissions = salma.get("/api/v1/tenant/permissions").json();
  EXPECT_EQ(permissions["role"], "viewer");
}

TEST(Team, InvitationsThatAreRefused) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  const std::string invite = std::string(kMembers) + "/invite";
  const std::string viewer = owner.role_id("viewer");
  // A branch id of the store tenant, read with the owner's session under that tenant. Offered as
  // the branch of a dental invite, it must be refused.
  auto store_branch =
      svc.call("GET", "/api/v1/tenant/branches", owner.who.headers(svc.demo().store_tenant_id))
          .json()["branches"][0]["id"];
  struct Case {
    const char* what;
    Json body;
    int status;
    const char* code;
  };
  // Each case gives the expected status and error code. The first case also matches the seeded
  // "Demo Receptionist" despite the different letter case.
  const Case cases[] = {
      {"a name an active employee has (letter case aside)",
       {{"name", "demo receptionist"}, {"roleId", viewer}},
       409,
       "MEMBER_NAME_TAKEN"},
      {"the owner role",
       {{"name", "Second owner"}, {"roleId", owner.role_id("owner")}},
       403,
       "OWNER_ROLE_LOCKED"},
      {"an unknown role", {{"name", "Someone"}, {"roleId", service::security::uuid_v4()}}, 404, "NOT_FOUND"},
      {"another clinic's branch",
       {{"name", "Someone"}, {"roleId", viewer}, {"branchId", store_branch}},
       400,
       "VALIDATION_ERROR"},
      {"a blank name", {{"name", "   "}, {"roleId", viewer}}, 400, "VALIDATION_ERROR"},
      {"a role id that is no UUID", {{"name", "Someone"}, {"roleId", "viewer"}}, 400, "VALIDATION_ERROR"},
  };
  // SCOPED_TRACE tags any failure with the case's description.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(owner.post(invite, c.body), c.status, c.code);
  }
  // The first case is sent again to read its message, which must explain the name clash.
  auto taken = owner.post(invite, cases[0].body).json();
  EXPECT_NE(taken["message"].get<std::string>().find("active employee with this name"), std::string::npos);
  // None of the refused invites added a member: still the four demo members.
  EXPECT_EQ(owner.members().size(), 4u);
  // A deactivated member's name is free again.
  ASSERT_EQ(owner.post(owner.action("Demo Viewer", "deactivate")).status, 200);
  // Once Demo Viewer is inactive, the same name may be invited again, so the name check covers
  // active members only.
  EXPECT_EQ(owner.post(invite, {{"name", "Demo Viewer"}, {"roleId", viewer}}).status, 201);
}

TEST(Team, NobodyGrantsMoreThanTheyHold) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // The lead holds tenant:read, tenant:manage-permissions and party:read, and is the member signed
  // in as Demo Receptionist.
  Clinic lead{svc, team_lead(svc, owner)};
  // Within what the lead holds: allowed.
  auto narrow = lead.post(kRoles, {{"name", "Reader"}, {"permissions", {"party:read"}}});
  ASSERT_EQ(narrow.status, 201) << narrow.body;
  // Beyond it, however it is asked for: refused, naming what is missing.
  auto wide = lead.post(kRoles, {{"name", "Editor"}, {"permissions", {"party:read", "party:manage"}}});
  expect_error(wide, 403, "PERMISSION_ESCALATION");
  // Only party:manage is reported missing. party:read is held by the lead, so it is not listed.
  EXPECT_EQ(wide.json()["details"]["missingPermissions"], Json::array({"party:manage"}));
  // Editing a role the lead made is checked the same way: adding audit:read, which the lead lacks,
  // is refused.
  expect_error(lead.patch(std::string(kRoles) + "/" + narrow.json()["id"].get<std::string>(),
                          {{"permissions", {"party:read", "audit:read"}}}),
               403, "PERMISSION_ESCALATION");
  // Inviting with, or assigning, a role that holds more than the caller counts as escalation, not
  // just creating such a role.
  expect_error(lead.post(std::string(kMembers) + "/invite",
                         {{"name", "New manager"}, {"roleId", owner.role_id("manager")}}),
               403, "PERMISSION_ESCALATION");
  expect_error(lead.patch(lead.action("Demo Viewer", "role"), {{"roleId", owner.role_id("manager")}}), 403,
               "PERMISSION_ESCALATION");
  // The owner is out of reach, the lead cannot deactivate themselves, and only the owner
  // creates sign-in codes.
  expect_error(lead.patch(lead.action("Demo Owner", "role"), {{"roleId", narrow.json()["id"]}}), 403,
               "OWNER_ROLE_LOCKED");
  // Another member cannot deactivate the owner, even one who manages the team.
  expect_error(lead.post(lead.action("Demo Owner", "deactivate")), 403, "OWNER_ROLE_LOCKED");
  // The lead is Demo Receptionist, so this deactivation targets the caller itself.
  expect_error(lead.post(lead.action("Demo Receptionist", "deactivate")), 403, "SELF_DEACTIVATION");
  // Issuing sign-in codes needs the owner: manage-permissions alone is not enough.
  expect_error(lead.post(lead.action("Demo Viewer", "regenerate-code")), 403, "OWNER_REQUIRED");
  // A member holding more than the lead is out of the lead's reach: neither demoted nor
  // deactivated.
  auto demote = lead.patch(lead.action("Demo Viewer", "role"), {{"roleId", narrow.json()["id"]}});
  // Demoting Demo Viewer to the lead's narrow role is refused. The viewer role holds permissions
  // the lead lacks, so the lead may not touch that member.
  expect_error(demote, 403, "PERMISSION_ESCALATION");
  // The details list what Demo Viewer holds beyond the lead; the test requires only that the list
  // is not empty.
  EXPECT_NE(demote.json()["details"]["missingPermissions"], Json::array()) << demote.body;
  expect_error(lead.post(lead.action("Demo Viewer", "deactivate")), 403, "PERMISSION_ESCALATION");
  // After the refusals, Demo Viewer's role and status are unchanged.
  EXPECT_EQ(owner.member("Demo Viewer")["roleSlug"], "viewer");
  EXPECT_EQ(owner.member("Demo Viewer")["status"], "active");
  // Once the owner has narrowed that member's role, what the lead may do.
  ASSERT_EQ(owner.patch(owner.action("Demo Viewer", "role"), {{"roleId", narrow.json()["id"]}}).status, 200);
  // Demo Viewer now holds only party:read, which is within the lead's permissions, so role
  // changes, PIN reset and deactivation all succeed.
  EXPECT_EQ(lead.patch(lead.action("Demo Viewer", "role"), {{"roleId", narrow.json()["id"]}}).status, 200);
  EXPECT_EQ(lead.post(lead.action("Demo Viewer", "reset-pin")).status, 200);
  EXPECT_EQ(lead.post(lead.action("Demo Viewer", "deactivate")).status, 200);
  // The owner's offline PIN is the owner's alone to reset.
  expect_error(lead.post(lead.action("Demo Owner", "reset-pin")), 403, "OWNER_ROLE_LOCKED");
  // The owner may reset the owner's own PIN, which the lead could not; the owner's role stays in
  // place.
  EXPECT_EQ(owner.post(owner.action("Demo Owner", "reset-pin")).status, 200);
  EXPECT_EQ(owner.member("Demo Owner")["roleSlug"], "owner");
}

TEST(Team, OnlyAMemberWhoSeesAllPatientsGrantsThatScope) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // The lead manages the team but sees only the patients they created.
  auto own_lead =
      owner.post(kRoles, {{"name", "Own lead"},
                          {"permissions", {"tenant:read", "tenant:manage-permissions", "party:read"}},
                          {"patientScope", "own"}});
  // This role is limited to patients its holder created ("own"), but carries the team-management
  // permissions.
  ASSERT_EQ(own_lead.status, 201) << own_lead.body;
  const std::string lead_role = std::string(kRoles) + "/" + own_lead.json()["id"].get<std::string>();
  ASSERT_EQ(
      owner.patch(owner.action("Demo Receptionist", "role"), {{"roleId", own_lead.json()["id"]}}).status,
      200);
  // A role within the lead's permissions that sees every patient.
  auto all_reader = owner.post(kRoles, {{"name", "All reader"}, {"permissions", {"party:read"}}});
  // This role holds only party:read, which the lead has, but it has no patientScope and so sees
  // all patients. Any refusal of it comes from the scope alone.
  ASSERT_EQ(all_reader.status, 201) << all_reader.body;
  // Signed in after the role change, so this session acts as Demo Receptionist under the "own"
  // lead role.
  Clinic lead{svc, svc.sign_in_employee()};
  // A role limited to "own" is within what the lead may grant, so creating it succeeds.
  auto narrow =
      lead.post(kRoles, {{"name", "Own reader"}, {"permissions", {"party:read"}}, {"patientScope", "own"}});
  ASSERT_EQ(narrow.status, 201) << narrow.body;

  // The calls are stored as functions, so each one runs inside the loop, after every setup step
  // above.
  struct Case {
    const char* what;
    std::function<Response()> call;
  };
  // Six routes to widening patient scope: editing roles, creating roles, inviting, and reassigning
  // the caller itself.
  const std::vector<Case> widenings = {
      {"widening its own role",
       [&] {
         return lead.patch(lead_role, {{"patientScope", "all"}});
       }},
      {"creating a role that sees all",
       [&] {
         return lead.post(
             kRoles, {{"name", "Wide reader"}, {"permissions", {"party:read"}}, {"patientScope", "all"}});
       }},
      {"creating a role without a scope (all by default)",
       [&] {
         return lead.post(kRoles, {{"name", "Default reader"}, {"permissions", {"party:read"}}});
       }},
      {"widening a role it made",
       [&] {
         return lead.patch(std::string(kRoles) + "/" + narrow.json()["id"].get<std::string>(),
                           {{"patientScope", "all"}});
       }},
      {"inviting with a role that sees all",
       [&] {
         return lead.post(std::string(kMembers) + "/invite",
                          {{"name", "New reader"}, {"roleId", all_reader.json()["id"]}});
       }},
      {"giving itself a role that sees all",
       [&] {
         return lead.patch(lead.action("Demo Receptionist", "role"), {{"roleId", all_reader.json()["id"]}});
       }},
  };
  // Each attempt must be refused as escalation, with details naming "all" as the scope the lead
  // cannot grant.
  for (const auto& c : widenings) {
    auto r = c.call();
    expect_error(r, 403, "PERMISSION_ESCALATION");
    EXPECT_EQ(r.json()["details"]["patientScope"], "all") << c.what;
  }
  // Nothing widened; what stays within "own" is still the lead's to change.
  EXPECT_EQ(lead.patch(lead_role, {{"name", "Own lead, renamed"}, {"patientScope", "own"}}).status, 200);
  // Roles are read back by the owner, who sees all patients.
  const Json roles = owner.get(std::string(kRoles) + "?limit=100").json()["roles"];
  for (const auto& role : roles) {
    // Skips the platform defaults and all_reader, which the owner made with scope all. Every other
    // role must still be "own": the lead's role, its narrow role, and no widened or newly added
    // one.
    if (role["isPlatformDefault"] == true || role["id"] == all_reader.json()["id"]) continue;
    EXPECT_EQ(role["patientScope"], "own") << role.dump();
  }
  // The lead's attempt to take all_reader left their own role in place.
  EXPECT_EQ(owner.member("Demo Receptionist")["roleId"], own_lead.json()["id"]);
  // A member who sees all patients grants it.
  EXPECT_EQ(owner.patch(lead_role, {{"patientScope", "all"}}).status, 200);
}

TEST(Team, TheOwnersMembershipNeverChanges) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  expect_error(owner.patch(owner.action("Demo Owner", "role"), {{"roleId", owner.role_id("manager")}}), 403,
               "OWNER_ROLE_LOCKED");
  expect_error(owner.post(owner.action("Demo Owner", "regenerate-code")), 403, "OWNER_ROLE_LOCKED");
  // When the owner is the caller, deactivating itself answers SELF_DEACTIVATION, not the
  // OWNER_ROLE_LOCKED the lead got.
  expect_error(owner.post(owner.action("Demo Owner", "deactivate")), 403, "SELF_DEACTIVATION");
  expect_error(owner.patch(owner.action("Demo Viewer", "role"), {{"roleId", owner.role_id("owner")}}), 403,
               "OWNER_ROLE_LOCKED");
  // A random UUID names no membership, so the answer is 404.
  expect_error(owner.post(std::string(kMembers) + "/" + service::security::uuid_v4() + "/deactivate"), 404,
               "NOT_FOUND");
  auto me = owner.member("Demo Owner");
  EXPECT_EQ(me["roleSlug"], "owner");
  EXPECT_EQ(me["status"], "active");
}

TEST(Team, ChangingARoleChangesWhatTheMemberMayDo) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // This session is opened before the role change. Its permission read afterwards must already
  // show the viewer's permissions.
  Clinic receptionist{svc, svc.sign_in_employee()};
  auto changed =
      owner.patch(owner.action("Demo Receptionist", "role"), {{"roleId", owner.role_id("viewer")}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  // Demo Receptionist's role before the change is cashier.
  EXPECT_EQ(changed.json()["roleSlug"], "viewer");
  auto permissions = receptionist.get("/api/v1/tenant/permissions").json()["permissions"];
  // The cashier's party:manage is gone and the viewer's report:read is present.
  EXPECT_EQ(std::find(permissions.begin(), permissions.end(), "party:manage"), permissions.end());
  EXPECT_NE(std::find(permissions.begin(), permissions.end(), "report:read"), permissions.end());
}

// The realtime channel filters by the permissions it was opened with: a change of what a member
// holds (its role moved, or the role itself changed) closes the member's connections so they
// open again under the new permissions; a rename alone leaves them open.
TEST(Team, ChangingWhatAMemberHoldsReopensTheirRealtimeChannel) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  Clinic receptionist{svc, svc.sign_in_employee()};
  // The realtime endpoint takes the tenant as a query parameter; the cookie carries the session.
  const auto target = "/api/realtime?tenantId=" + owner.tenant();
  auto role = owner.post(kRoles, {{"name", "Front desk"}, {"permissions", {"tenant:read", "party:read"}}});
  ASSERT_EQ(role.status, 201) << role.body;
  const std::string role_path = std::string(kRoles) + "/" + role.json()["id"].get<std::string>();
  {
    // The first connection lives in its own block, so it is gone before the second one opens.
    WsConnection ws(svc.endpoint(), target, {{"Cookie", receptionist.who.cookie_header()}});
    // Waits until the server counts the connection for the tenant, so the role change cannot
    // arrive before the handshake completes.
    wait_for_connections(svc.app(), owner.tenant(), 1);
    ASSERT_EQ(owner.patch(owner.action("Demo Receptionist", "role"), {{"roleId", role.json()["id"]}}).status,
              200);
    // No message arrives; the server closes with 4409 instead, the close that asks the client to
    // reconnect.
    EXPECT_FALSE(ws.read(5s));
    EXPECT_EQ(ws.close_code(), 4409);
  }
  // The same session cookie opens a new channel after the role change, this time under the Front
  // desk role.
  WsConnection ws(svc.endpoint(), target, {{"Cookie", receptionist.who.cookie_header()}});
  wait_for_connections(svc.app(), owner.tenant(), 1);
  // A rename changes nothing the channel filters by: the connection stays and still hears.
  ASSERT_EQ(owner.patch(role_path, {{"name", "Reception"}}).status, 200);
  // Published under party:read, which Front desk holds, the update must reach exactly one open
  // connection.
  EXPECT_EQ(svc.app().publish_update(owner.tenant(), "dental_changes", "party:read", std::string("p-1")), 1u);
  EXPECT_TRUE(ws.read(5s));
  // Removing party:read from the role the member holds closes the channel again with 4409.
  ASSERT_EQ(owner.patch(role_path, {{"permissions", {"tenant:read"}}}).status, 200);
  EXPECT_FALSE(ws.read(5s));
  EXPECT_EQ(ws.close_code(), 4409);
}

TEST(Team, ANewSignInCodeVoidsThePreviousOne) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  auto fresh = owner.post(owner.action("Demo Receptionist", "regenerate-code"));
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  const std::string code = fresh.json()["activationCode"];
  // The code is issued for Demo Receptionist, whose role is cashier.
  EXPECT_EQ(fresh.json()["roleSlug"], "cashier");
  ASSERT_NE(code, svc.demo().employee_code);
  // The seeded code stops working as soon as a new one exists; only the new code signs in.
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 401);
  EXPECT_EQ(svc.login({{"activationCode", code}}).status, 200);
  // A deactivated member gets no code that could not sign in.
  ASSERT_EQ(owner.post(owner.action("Demo Viewer", "deactivate")).status, 200);
  // An inactive member is refused a code with 409 MEMBER_INACTIVE.
  expect_error(owner.post(owner.action("Demo Viewer", "regenerate-code")), 409, "MEMBER_INACTIVE");
}

TEST(Team, DeactivatingEndsTheMembersSessionsAndCodeAtOnce) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  Clinic receptionist{svc, svc.sign_in_employee()};
  // Opened and counted before the deactivation, so the test can see the server close it.
  WsConnection ws(svc.endpoint(), "/api/realtime?tenantId=" + owner.tenant(),
                  {{"Cookie", receptionist.who.cookie_header()}});
  wait_for_connections(svc.app(), owner.tenant(), 1);

  auto done = owner.post(owner.action("Demo Receptionist", "deactivate"));
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json()["status"], "inactive");
  // The session check is sent without a tenant, so a 401 here means the session itself has ended.
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/session", receptionist.who.headers()).status, 401);
  EXPECT_FALSE(ws.read(5s));
  // Either close code is accepted, 4401 or 4403.
  EXPECT_TRUE(ws.close_code() == 4401 || ws.close_code() == 4403) << ws.close_code();
  // The member's seeded sign-in code no longer works either.
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().employee_code}}).status, 401);
  EXPECT_EQ(owner.member("Demo Receptionist")["status"], "inactive");
  // Again: nothing more to do, still inactive.
  EXPECT_EQ(owner.post(owner.action("Demo Receptionist", "deactivate")).status, 200);
}

TEST(Team, DeactivatingInOneClinicLeavesTheAccountsOtherClinics) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // A doctor with an e-mail account who works in both demo tenants.
  const std::string password = "doctor's own long password";
  // The user is made directly through the tenancy repository, with an e-mail login. The password
  // is hashed with the app's own argon2 options, so the login below verifies it.
  service::tenancy::Repository tenancy(svc.app().database());
  auto doctor = tenancy.create_user(std::string("doctor@demo-dental.n6.test"), "Dr. Both",
                                    service::security::hash_password(password, svc.app().options().argon2),
                                    svc.app().now());
  // The same user gets a viewer membership in both tenants, named "Dr. Both", the name
  // owner.action looks up.
  tenancy.add_membership(service::TrustedScope::of(owner.tenant()), doctor, "viewer", "Dr. Both",
                         svc.app().now());
  tenancy.add_membership(service::TrustedScope::of(svc.demo().store_tenant_id), doctor, "viewer", "Dr. Both",
                         svc.app().now());
  // One session serves both tenants; the tenant comes from the headers of each call.
  auto login = svc.login({{"email", "doctor@demo-dental.n6.test"}, {"password", password}});
  ASSERT_EQ(login.status, 200) << login.body;
  auto session = svc.session_from(login);

  ASSERT_EQ(owner.post(owner.action("Dr. Both", "deactivate")).status, 200);
  // The membership is ended only in the dental clinic: 403 there, while the store tenant still
  // answers 200.
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", session.headers(owner.tenant())).status, 403);
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", session.headers(svc.demo().store_tenant_id)).status,
            200);
}

TEST(Team, ResettingAPinIsRecorded) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  auto reset = owner.post(owner.action("Demo Manager", "reset-pin"));
  ASSERT_EQ(reset.status, 200) << reset.body;
  // The answer carries the reset time, and the memberships row must have a non-null pin_reset_at.
  EXPECT_TRUE(reset.json()["pinResetAt"].is_string());
  auto conn = svc.app().database().acquire();
  auto stmt = conn->prepare("SELECT pin_reset_at FROM memberships WHERE id = ?");
  stmt.bind(1, reset.json()["membershipId"].get<std::string>());
  ASSERT_TRUE(stmt.step());
  EXPECT_FALSE(stmt.is_null(0));
}

TEST(Roles, TemplatesAndMemberScopedRoles) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // party:read is listed twice; the stored permissions must hold it once, in the order given.
  auto created = owner.post(kRoles, {{"name", "Front desk"},
                                     {"permissions", {"party:read", "party:read", "sale:read"}},
                                     {"patientScope", "own"}});
  ASSERT_EQ(created.status, 201) << created.body;
  auto role = created.json();
  EXPECT_EQ(role["displayName"], "Front desk");
  EXPECT_EQ(role["isPlatformDefault"], false);
  EXPECT_EQ(role["patientScope"], "own");
  EXPECT_EQ(role["permissions"], Json::array({"party:read", "sale:read"}));
  // rfind(..., 0) == 0 is a prefix test: template roles get slugs beginning with "template-".
  EXPECT_EQ(role["slug"].get<std::string>().rfind("template-", 0), 0u);
  // A role with scope "member" gets a "member-" slug and, with no patientScope given, sees all
  // patients.
  auto member_scoped = owner.post(
      kRoles, {{"name", "Custom permissions"}, {"permissions", {"expense:read"}}, {"scope", "member"}});
  ASSERT_EQ(member_scoped.status, 201);
  EXPECT_EQ(member_scoped.json()["slug"].get<std::string>().rfind("member-", 0), 0u);
  EXPECT_EQ(member_scoped.json()["patientScope"], "all");

  const std::string path = std::string(kRoles) + "/" + role["id"].get<std::string>();
  // An edit that leaves out patientScope keeps the role's "own" scope.
  auto edited = owner.patch(path, {{"name", "Reception"}, {"permissions", {"party:read", "party:manage"}}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["displayName"], "Reception");
  EXPECT_EQ(edited.json()["patientScope"], "own");
  // The rename does not change the slug: looking up the old slug still finds the same role.
  EXPECT_EQ(owner.role_id(role["slug"]), role["id"]);

  // An empty patch changes nothing and is refused with a message naming the three editable fields.
  auto empty = owner.patch(path, Json::object());
  expect_error(empty, 400, "VALIDATION_ERROR");
  EXPECT_EQ(empty.json()["message"], "At least one of name, permissions or patientScope is required");
  struct Case {
    const char* what;
    Json body;
  };
  // Each body breaks one rule: empty permissions, an unknown permission, an unknown scope, an
  // unknown patient scope, or a missing name.
  const Case bad[] = {
      {"no permissions", {{"name", "X"}, {"permissions", Json::array()}}},
      {"an unknown permission", {{"name", "X"}, {"permissions", {"party:everything"}}}},
      {"an unknown scope", {{"name", "X"}, {"permissions", {"party:read"}}, {"scope", "global"}}},
      {"an unknown patient scope",
       {{"name", "X"}, {"permissions", {"party:read"}}, {"patientScope", "some"}}},
      {"no name", {{"permissions", {"party:read"}}}},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    expect_error(owner.post(kRoles, c.body), 400, "VALIDATION_ERROR");
  }
}

TEST(Roles, BuiltInRolesAreNotChangedAndHeldRolesNotArchived) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner()};
  // Both platform defaults are locked against editing and archiving alike.
  for (const char* slug : {"viewer", "owner"}) {
    SCOPED_TRACE(slug);
    const std::string path = std::string(kRoles) + "/" + owner.role_id(slug);
    auto edit = owner.patch(path, {{"name", "Renamed"}});
    expect_error(edit, 403, "PLATFORM_ROLE_LOCKED");
    EXPECT_NE(edit.json()["message"].get<std::string>().find("Platform default roles cannot be modified"),
              std::string::npos);
    expect_error(owner.post(path + "/archive"), 403, "PLATFORM_ROLE_LOCKED");
  }
  // Created without checking the status; a failure would surface when the id is read.
  auto role = owner.post(kRoles, {{"name", "Night shift"}, {"permissions", {"tenant:read"}}}).json();
  const std::string path = std::string(kRoles) + "/" + role["id"].get<std::string>();
  // Demo Viewer is moved onto the new role, so it has one holder.
  ASSERT_EQ(owner.patch(owner.action("Demo Viewer", "role"), {{"roleId", role["id"]}}).status, 200);
  auto held = owner.post(path + "/archive");
  expect_error(held, 409, "ROLE_IN_USE");
  // The message gives the number of holders, here 1.
  EXPECT_NE(held.json()["message"].get<std::string>().find("still held by 1 member"), std::string::npos);

  // Once no member holds the role, archiving succeeds.
  ASSERT_EQ(owner.patch(owner.action("Demo Viewer", "role"), {{"roleId", owner.role_id("viewer")}}).status,
            200);
  auto archived = owner.post(path + "/archive");
  ASSERT_EQ(archived.status, 200) << archived.body;
  // An archived role is no longer listed, so looking up its slug gives "".
  EXPECT_EQ(owner.role_id(role["slug"]), "");
  // An archived role counts as gone: archiving it again and assigning it both answer 404.
  expect_error(owner.post(path + "/archive"), 404, "NOT_FOUND");
  expect_error(owner.patch(owner.action("Demo Viewer", "role"), {{"roleId", role["id"]}}), 404, "NOT_FOUND");
}

}  // namespace
}  // namespace n6::test
