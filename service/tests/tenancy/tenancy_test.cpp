// Memberships, tenant scoping, permissions, configuration, branches, context,
// preferences, roles, members and notifications over real HTTP.
#include <gtest/gtest.h>

#include "common/security.hpp"
#include "configuration/configuration_repository.hpp"
#include "http/pipeline.hpp"
#include "support/test_service.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::test {
namespace {

// Turns a route pattern into a path that can be requested. Each segment that opens with '{'
// becomes a fresh random UUID and the others are kept, all joined with "/" under "/api/v1". For
// example, "/tenant/x/{id}" becomes "/api/v1/tenant/x/<uuid>".
std::string concrete(const std::string& pattern) {
  std::string out;
  for (const auto& segment : service::Router::split_path(pattern)) {
    out += "/";
    out += segment.front() == '{' ? service::security::uuid_v4() : segment;
  }
  return "/api/v1" + out;
}

// Lists the memberships of the signed-in user, with no tenant header. Defaults are offset 0 and
// limit 20. The dental clinic comes before the store.
TEST(Memberships, ListedWithPagingFields) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto r = svc.call("GET", "/api/v1/auth/memberships", owner.headers());
  ASSERT_EQ(r.status, 200) << r.body;
  auto body = r.json();
  ASSERT_EQ(body["memberships"].size(), 2u);
  EXPECT_EQ(body["total"], 2);
  EXPECT_EQ(body["offset"], 0);
  EXPECT_EQ(body["limit"], 20);
  EXPECT_EQ(body["hasMore"], false);
  auto first = body["memberships"][0];
  EXPECT_EQ(first["tenantId"], svc.demo().dental_tenant_id);
  EXPECT_EQ(first["tenantSlug"], "demo-dental");
  EXPECT_EQ(first["tenantDisplayName"], "N6 Demo Dental Clinic");
  EXPECT_EQ(first["role"], "owner");
  EXPECT_TRUE(service::security::is_uuid(first["membershipId"].get<std::string>()));

  // The owner has 2 memberships. limit=1 from offset 0 leaves one more, so hasMore is true. Offset
  // 1 reaches the end, so it is false, and the second row is the store.
  auto paged = svc.call("GET", "/api/v1/auth/memberships?limit=1", owner.headers()).json();
  EXPECT_EQ(paged["memberships"].size(), 1u);
  EXPECT_EQ(paged["hasMore"], true);
  auto second = svc.call("GET", "/api/v1/auth/memberships?limit=1&offset=1", owner.headers()).json();
  EXPECT_EQ(second["memberships"][0]["tenantSlug"], "demo-store");
  EXPECT_EQ(second["hasMore"], false);
  // limit=0 falls back to the default 20, and limit=500 is capped at 100. A negative offset or a
  // limit that is not a number is refused with 400 rather than clamped.
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships?limit=0", owner.headers()).json()["limit"], 20);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships?limit=500", owner.headers()).json()["limit"], 100);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships?offset=-1", owner.headers()).status, 400);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships?limit=abc", owner.headers()).status, 400);
  // q filters before counting, so total reflects the match ("store" gives 1), not the 2
  // memberships. With no session headers at all, the list is 401.
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships?q=store", owner.headers()).json()["total"], 1);
  EXPECT_EQ(svc.call("GET", "/api/v1/auth/memberships").status, 401);

  // The employee sees only their own single membership, with its cashier role.
  auto employee = svc.sign_in_employee();
  auto mine = svc.call("GET", "/api/v1/auth/memberships", employee.headers()).json();
  ASSERT_EQ(mine["memberships"].size(), 1u);
  EXPECT_EQ(mine["memberships"][0]["role"], "cashier");
}

// Runs over every registered route marked Access::Tenant, so any tenant route added later is
// covered without editing this test. Each route is tried in four ways: a foreign tenant, an
// unknown tenant, no tenant header and no session.
TEST(TenantScope, EveryTenantRouteRefusesNonMembers) {
  TestService svc;
  auto employee = svc.sign_in_employee();  // member of the dental clinic only
  auto owner = svc.sign_in_owner();
  int checked = 0;
  for (const auto& route : svc.app().router().routes()) {
    if (route.access != service::Access::Tenant) continue;
    ++checked;
    const std::string target = concrete(route.pattern);
    // Non-GET routes get "{}" as a body. Since 403, 400 and 401 are expected whatever the route
    // validates, the session and tenant checks must run before any body or path validation.
    const std::string body = route.method == "GET" ? "" : "{}";
    // A tenant the caller does not belong to.
    auto other = svc.call(route.method, target, employee.headers(svc.demo().store_tenant_id), body);
    EXPECT_EQ(other.status, 403) << route.method << " " << route.pattern << " " << other.body;
    EXPECT_EQ(other.json().value("code", ""), "FORBIDDEN") << route.pattern;
    // A tenant that does not exist.
    auto unknown = svc.call(route.method, target, owner.headers(service::security::uuid_v4()), body);
    EXPECT_EQ(unknown.status, 403) << route.method << " " << route.pattern;
    // No tenant header.
    auto missing = svc.call(route.method, target, owner.headers(), body);
    EXPECT_EQ(missing.status, 400) << route.method << " " << route.pattern;
    // No session.
    auto anonymous = svc.call(route.method, target, {{"X-Tenant-Id", svc.demo().dental_tenant_id}}, body);
    // Only a tenant header and no session gives 401, so the session check comes before tenant
    // checks.
    EXPECT_EQ(anonymous.status, 401) << route.method << " " << route.pattern;
  }
  // The lower bound stops the test from passing if routes no longer report Access::Tenant and the
  // loop checks nothing.
  EXPECT_GE(checked, 10);
}

// X-Branch-Id is checked against the tenant in X-Tenant-Id. The tenant's own second branch is
// accepted, a real branch of the store tenant gives 403, and a value that is not a UUID gives 400.
TEST(TenantScope, BranchHeaderMustNameABranchOfTheTenant) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  auto branches = svc.call("GET", "/api/v1/tenant/branches", owner.headers(dental)).json()["branches"];
  ASSERT_EQ(branches.size(), 2u);
  auto store_branches = svc.call("GET", "/api/v1/tenant/branches", owner.headers(svc.demo().store_tenant_id))
                            .json()["branches"];
  Headers h = owner.headers(dental);
  h.emplace_back("X-Branch-Id", branches[1]["id"].get<std::string>());
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", h).status, 200);
  Headers foreign = owner.headers(dental);
  foreign.emplace_back("X-Branch-Id", store_branches[0]["id"].get<std::string>());
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", foreign).status, 403);
  Headers junk = owner.headers(dental);
  junk.emplace_back("X-Branch-Id", "not-a-uuid");
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", junk).status, 400);
}

// The permission list follows the membership role: the owner holds tenant:manage-permissions,
// while the cashier lacks it but still has party:read.
TEST(Workspace, PermissionsFollowTheRole) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  auto mine = svc.call("GET", "/api/v1/tenant/permissions", owner.headers(dental)).json()["permissions"];
  EXPECT_NE(std::find(mine.begin(), mine.end(), "tenant:manage-permissions"), mine.end());
  auto theirs = svc.call("GET", "/api/v1/tenant/permissions", employee.headers(dental)).json()["permissions"];
  EXPECT_EQ(std::find(theirs.begin(), theirs.end(), "tenant:manage-permissions"), theirs.end());
  EXPECT_NE(std::find(theirs.begin(), theirs.end(), "party:read"), theirs.end());
}

// Reads the resolved published configuration of each seeded tenant at version 1. The dental clinic
// is Arabic, right to left, with the dental module on. The store is English with it off.
TEST(Workspace, ConfigurationOfTheDemoClinic) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto dental = svc.call("GET", "/api/v1/tenant/configuration", owner.headers(svc.demo().dental_tenant_id));
  ASSERT_EQ(dental.status, 200);
  auto body = dental.json();
  EXPECT_EQ(body["versionNumber"], 1);
  EXPECT_EQ(body["values"]["locale.code"], "ar");
  EXPECT_EQ(body["values"]["locale.direction"], "rtl");
  EXPECT_EQ(body["values"]["features.modules.dentalClinical"], true);
  EXPECT_EQ(body["values"]["session.employeeAbsoluteTtlSeconds"], 86400);
  EXPECT_TRUE(body["values"]["default.branchId"].is_string());
  auto store =
      svc.call("GET", "/api/v1/tenant/configuration", owner.headers(svc.demo().store_tenant_id)).json();
  EXPECT_EQ(store["values"]["features.modules.dentalClinical"], false);
  EXPECT_EQ(store["values"]["locale.code"], "en");
}

// Preview of the draft needs configuration:manage. The override is written straight into
// config_drafts, so the published configuration stays "light" while the draft says "dark".
TEST(Workspace, DraftPreviewNeedsConfigurationManage) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  // Put a change into the draft only.
  {
    // Loads the current draft through the repository, adds one override, and writes the whole
    // overrides JSON back by SQL. The block destroys conn and stmt before any HTTP call is made.
    auto draft =
        service::configuration::Repository(svc.app().database()).draft(service::TrustedScope::of(dental));
    draft.overrides["theme.mode"] = "dark";
    auto conn = svc.app().database().acquire();
    auto stmt = conn->prepare("UPDATE config_drafts SET overrides = ? WHERE tenant_id = ?");
    stmt.bind_all(draft.overrides.dump(), dental).run();
  }
  auto published = svc.call("GET", "/api/v1/tenant/configuration", owner.headers(dental)).json();
  EXPECT_EQ(published["values"]["theme.mode"], "light");
  Headers preview = owner.headers(dental);
  preview.emplace_back("x-configuration-preview", "draft");
  auto draft = svc.call("GET", "/api/v1/tenant/configuration", preview);
  ASSERT_EQ(draft.status, 200);
  EXPECT_EQ(draft.json()["values"]["theme.mode"], "dark");
  // The preview response carries preview: true, so clients can tell draft values from published
  // ones.
  EXPECT_EQ(draft.json()["preview"], true);
  auto employee = svc.sign_in_employee();
  Headers staff = employee.headers(dental);
  staff.emplace_back("x-configuration-preview", "draft");
  auto refused = svc.call("GET", "/api/v1/tenant/configuration", staff);
  EXPECT_EQ(refused.status, 403);
  // A missing permission gives the code PERMISSION_DENIED, while a caller who is not a member of
  // the tenant gets FORBIDDEN. Both are 403.
  EXPECT_EQ(refused.json()["code"], "PERMISSION_DENIED");
}

TEST(Workspace, BranchesAndContext) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  auto branches = svc.call("GET", "/api/v1/tenant/branches", owner.headers(dental)).json();
  ASSERT_EQ(branches["branches"].size(), 2u);
  EXPECT_EQ(branches["branches"][0]["name"], "Main branch");
  EXPECT_EQ(branches["total"], 2);
  // includeDeleted must be a value the route accepts as a flag; "maybe" is refused with 400, not
  // read as false.
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/branches?includeDeleted=maybe", owner.headers(dental)).status,
            400);
  auto context = svc.call("GET", "/api/v1/tenant/context", owner.headers(dental)).json();
  EXPECT_EQ(context["activeSupportSessions"], Json::array());
  // Times are in milliseconds: 3600 * 1000 is one hour. The first session runs from now to one
  // hour ahead. The second ended an hour ago, so only break_glass is active.
  auto now = svc.app().now();
  service::tenancy::Repository support(svc.app().database());
  support.add_support_session(service::TrustedScope::of(dental), "break_glass", "admin@n6.test", "write", now,
                              now + 3600 * 1000);
  support.add_support_session(service::TrustedScope::of(dental), "impersonation", "old@n6.test", "read",
                              now - 7200 * 1000, now - 3600 * 1000);
  auto active =
      svc.call("GET", "/api/v1/tenant/context", owner.headers(dental)).json()["activeSupportSessions"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["kind"], "break_glass");
  EXPECT_EQ(active[0]["adminEmail"], "admin@n6.test");
  EXPECT_EQ(active[0]["mode"], "write");
  // Another tenant does not see it.
  auto other = svc.call("GET", "/api/v1/tenant/context", owner.headers(svc.demo().store_tenant_id)).json();
  EXPECT_EQ(other["activeSupportSessions"], Json::array());
}

TEST(Preferences, PersonalLanguageOverridesTheTenant) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  // Preferences are per user and per tenant. They are layered over the tenant configuration, so
  // this owner now reads English, left to right.
  auto put = svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental),
                      R"({"overrides":{"locale.code":"en","locale.direction":"ltr"}})");
  ASSERT_EQ(put.status, 200) << put.body;
  auto mine = svc.call("GET", "/api/v1/tenant/configuration", owner.headers(dental)).json()["values"];
  EXPECT_EQ(mine["locale.code"], "en");
  EXPECT_EQ(mine["locale.direction"], "ltr");
  // Only this user's configuration changed.
  auto theirs = svc.call("GET", "/api/v1/tenant/configuration", employee.headers(dental)).json()["values"];
  EXPECT_EQ(theirs["locale.code"], "ar");
  // Invalid values, keys a user may not set, unknown keys, wrong shapes.
  auto bad_value = svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental),
                            R"({"overrides":{"locale.code":"fr"}})");
  EXPECT_EQ(bad_value.status, 400);
  // Field errors name the key under an "overrides." prefix, e.g. "overrides.locale.code" for the
  // refused "fr".
  EXPECT_EQ(bad_value.json()["fieldErrors"][0]["field"], "overrides.locale.code");
  // currency.default is a real key that users may not set. "no.such" is unknown, and an array is
  // the wrong shape for overrides. Each gives 400.
  EXPECT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental),
                     R"({"overrides":{"currency.default":"USD"}})")
                .status,
            400);
  EXPECT_EQ(
      svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental), R"({"overrides":{"no.such":1}})")
          .status,
      400);
  EXPECT_EQ(
      svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental), R"({"overrides":[]})").status,
      400);
  // null removes an override.
  ASSERT_EQ(svc.call("PUT", "/api/v1/tenant/preferences", owner.headers(dental),
                     R"({"overrides":{"locale.code":null,"locale.direction":null}})")
                .status,
            200);
  EXPECT_EQ(
      svc.call("GET", "/api/v1/tenant/configuration", owner.headers(dental)).json()["values"]["locale.code"],
      "ar");
}

// Roles and members both need tenant:manage-permissions. Four platform default roles come back in
// a fixed order. Members list the owner first with an email, and the other staff with a null
// email.
TEST(RolesAndMembers, NeedManagePermissions) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  auto roles = svc.call("GET", "/api/v1/tenant/roles", owner.headers(dental));
  ASSERT_EQ(roles.status, 200);
  auto list = roles.json()["roles"];
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::string> slugs;
  for (const auto& role : list) {
    slugs.push_back(role["slug"]);
    EXPECT_EQ(role["isPlatformDefault"], true);
    EXPECT_EQ(role["patientScope"], "all");
    EXPECT_TRUE(role["permissions"].is_array());
    EXPECT_TRUE(service::security::is_uuid(role["id"].get<std::string>()));
  }
  EXPECT_EQ(slugs, (std::vector<std::string>{"owner", "manager", "cashier", "viewer"}));
  auto members = svc.call("GET", "/api/v1/tenant/members", owner.headers(dental)).json();
  ASSERT_EQ(members["members"].size(), 4u);
  EXPECT_EQ(members["total"], 4);
  auto m = members["members"][0];
  EXPECT_EQ(m["roleSlug"], "owner");
  EXPECT_EQ(m["status"], "active");
  EXPECT_EQ(m["email"], svc.demo().owner_email);
  std::vector<std::string> staff;
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(members["members"][i]["email"].is_null());
    staff.push_back(members["members"][i]["roleSlug"]);
  }
  // After the owner, the staff come in this order: cashier, manager, viewer.
  EXPECT_EQ(staff, (std::vector<std::string>{"cashier", "manager", "viewer"}));
  for (const char* path : {"/api/v1/tenant/roles", "/api/v1/tenant/members"}) {
    auto denied = svc.call("GET", path, employee.headers(dental));
    EXPECT_EQ(denied.status, 403) << path;
    EXPECT_EQ(denied.json()["code"], "PERMISSION_DENIED");
    EXPECT_EQ(denied.json()["details"]["requiredPermission"], "tenant:manage-permissions");
  }
}

// Each member has their own recipient row for the seeded approval.required notification. Marking
// read acts on the recipient id and only for its owner inside the current tenant.
TEST(Notifications, ListAndMarkOwnRead) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  auto list = svc.call("GET", "/api/v1/tenant/notifications", owner.headers(dental)).json();
  ASSERT_EQ(list["notifications"].size(), 1u);
  auto n = list["notifications"][0];
  EXPECT_EQ(n["type"], "approval.required");
  EXPECT_EQ(n["tenantId"], dental);
  EXPECT_FALSE(n["subject"]["en"].get<std::string>().empty());
  EXPECT_FALSE(n["subject"]["ar"].get<std::string>().empty());
  // The audience lists the permissions a member needs to receive the notification.
  EXPECT_EQ(n["audience"]["requiredPermissions"], Json::array({"notifications:read"}));
  EXPECT_TRUE(n["readAt"].is_null());
  const std::string owner_recipient = n["recipientId"];
  // The employee has a copy of their own.
  auto staff_list = svc.call("GET", "/api/v1/tenant/notifications", employee.headers(dental)).json();
  ASSERT_EQ(staff_list["notifications"].size(), 1u);
  EXPECT_NE(staff_list["notifications"][0]["recipientId"], owner_recipient);
  // Someone else's recipient id is not found.
  auto foreign = svc.call("PATCH", "/api/v1/tenant/notifications/read", employee.headers(dental),
                          Json{{"recipientId", owner_recipient}}.dump());
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(foreign.json()["code"], "NOT_FOUND");
  // Nor through another tenant of the same user.
  EXPECT_EQ(svc.call("PATCH", "/api/v1/tenant/notifications/read", owner.headers(svc.demo().store_tenant_id),
                     Json{{"recipientId", owner_recipient}}.dump())
                .status,
            404);
  // A recipient id that is not a UUID is refused with 400 before any lookup.
  EXPECT_EQ(
      svc.call("PATCH", "/api/v1/tenant/notifications/read", owner.headers(dental), R"({"recipientId":"x"})")
          .status,
      400);
  auto read = svc.call("PATCH", "/api/v1/tenant/notifications/read", owner.headers(dental),
                       Json{{"recipientId", owner_recipient}}.dump());
  ASSERT_EQ(read.status, 200) << read.body;
  auto after = svc.call("GET", "/api/v1/tenant/notifications", owner.headers(dental)).json();
  EXPECT_TRUE(after["notifications"][0]["readAt"].is_string());
  // The employee's copy stays unread, so marking one recipient read does not touch the other
  // copies of the same notification.
  EXPECT_TRUE(svc.call("GET", "/api/v1/tenant/notifications", employee.headers(dental))
                  .json()["notifications"][0]["readAt"]
                  .is_null());
}

// notify sends only to members who hold every listed permission. The owner holds audit:read and
// goes from 1 to 2 notifications; the cashier lacks it and stays at 1.
TEST(Notifications, AudienceFollowsRequiredPermissions) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  svc.app().notify(dental, "job.failed", "Export failed", "فشل التصدير", Json::object(), {"audit:read"});
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/notifications", owner.headers(dental)).json()["total"], 2);
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/notifications", employee.headers(dental)).json()["total"], 1);
}

TEST(Memberships, AnEmployeeSessionPagesOnlyItsTenantsMemberships) {
  TestService svc;
  auto employee = svc.sign_in_employee();
  // The same person also belongs to the store, with a membership older than the clinic's.
  service::tenancy::Repository(svc.app().database())
      .add_membership(service::TrustedScope::of(svc.demo().store_tenant_id), employee.user_id, "viewer",
                      "Receptionist", svc.app().now() - 60 * 60 * 1000);
  // With limit=1, total is 1 and the dental row is returned even though the store membership is
  // older. So memberships are limited to the session's tenants before they are counted, sorted and
  // paged.
  auto page = svc.call("GET", "/api/v1/auth/memberships?limit=1", employee.headers()).json();
  EXPECT_EQ(page["total"], 1);
  ASSERT_EQ(page["memberships"].size(), 1u) << page.dump();
  EXPECT_EQ(page["memberships"][0]["tenantId"], svc.demo().dental_tenant_id);
  EXPECT_EQ(page["hasMore"], false);
}

// Builds its own routers with probe routes that need audit:read, one with session access and one
// with tenant access, and runs them through a Pipeline on the app's context. The permission is
// then checked for both kinds of access.
TEST(Pipeline, APermissionOnARouteIsEnforcedWhateverItsAccessKind) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();  // a cashier: no audit:read
  service::Router api;
  service::Router health;
  api.add("GET", "/probe", service::Access::Session, "audit:read", [](service::RequestContext&) {
    return service::ok({{"reached", true}});
  });
  api.add("GET", "/tenant/probe", service::Access::Tenant, "audit:read", [](service::RequestContext&) {
    return service::ok({{"reached", true}});
  });
  service::Pipeline pipeline(svc.app().context(), api, health);
  // Builds the HttpRequest by hand and calls Pipeline::handle directly. Every header name from
  // Session::headers is lowercased on the way.
  auto call = [&](const std::string& path, const Session& who, const std::string& tenant) {
    service::HttpRequest request;
    request.method = "GET";
    request.path = "/api/v1" + path;
    for (auto& [name, value] : who.headers(tenant))
      request.headers.emplace_back(service::to_lower_ascii(name), value);
    return pipeline.handle(request);
  };
  // Without a tenant scope no permission is held: refused, not served.
  auto session_route = call("/probe", owner, "");
  EXPECT_EQ(session_route.status, 403) << session_route.body;
  EXPECT_NE(session_route.body.find("PERMISSION_DENIED"), std::string::npos);
  // The same tenant route gives 200 for the owner and 403 for the cashier, who lacks audit:read.
  EXPECT_EQ(call("/tenant/probe", owner, svc.demo().dental_tenant_id).status, 200);
  EXPECT_EQ(call("/tenant/probe", employee, svc.demo().dental_tenant_id).status, 403);
}

}  // namespace
}  // namespace n6::test
