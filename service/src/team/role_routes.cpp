// POST /tenant/roles, PATCH /tenant/roles/{id}, POST /tenant/roles/{id}/archive.
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "team/team_area.hpp"
#include "team/team_repository.hpp"
#include "team/team_rules.hpp"

namespace n6::service::team {

namespace {

// Built each time changeable_role meets a built-in role, so the 403 is raised before any write in
// the update or archive route.
ApiError platform_role_locked() {
  return ApiError(403, "PLATFORM_ROLE_LOCKED", "Platform default roles cannot be modified");
}

// A role the clinic may change: not archived, not built in. Locks the team first.
TeamRole changeable_role(Repository& repo, const TenantScope& scope, const std::string& id) {
  // The team lock comes first so that reading the role and the write the caller makes next are
  // serialised with the tenant's other team changes in the same transaction.
  repo.lock_team(scope);
  // The path id is lower-cased before lookup. role() skips archived rows, so an archived role
  // gives the same 404 as an unknown id.
  auto role = repo.role(scope, to_lower_ascii(id));
  if (!role) throw role_not_found();
  if (role->is_platform_default) throw platform_role_locked();
  return *role;
}

// Reads and checks every field before touching the database. It then locks the team, checks the
// granted patient scope against the caller's own, and inserts a role that is never a platform
// default.
Reply create_role(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto name = name_field(body, "name", errors);
  auto permissions = permissions_field(body, errors);
  const std::string kind = params::text(body, "scope", errors).value_or("template");
  if (kind != "template" && kind != "member")
    errors.push_back({"scope", "invalid_enum", "scope must be \"template\" or \"member\""});
  // When patientScope is absent or null the role gets "all". A caller whose own scope is "own"
  // therefore gets 403 unless they send "own" explicitly.
  std::optional<std::string> patient_scope = "all";
  if (body.contains("patientScope") && !body["patientScope"].is_null())
    patient_scope = patient_scope_field(body, errors);
  // Every field helper adds an error whenever it returns nothing, so after this line name,
  // permissions and patient_scope all hold values and the dereferences below are sound.
  params::throw_if_any(errors);
  require_within_own(scope, *permissions);

  auto lease = service.db().acquire();
  db::Transaction tx(*lease);
  Repository repo(service.db());
  repo.lock_team(scope);
  require_patient_scope_within_own(repo.caller_patient_scope(scope), *patient_scope);
  // Scope "member" gives a slug with the member-scoped prefix; anything else gives a "template-"
  // slug.
  auto role = repo.add_role(scope, new_role_slug(kind == "member"), *name, *permissions, *patient_scope,
                            service.now());
  tx.commit();
  return Reply{201, role_json(role), false, {}};
}

Reply update_role(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const Json& body = ctx.json_object();
  auto present = [&](const char* field) { return body.contains(field) && !body[field].is_null(); };
  // A field sent as null counts as absent. For example, {"name": null} alone is rejected here.
  if (!present("name") && !present("permissions") && !present("patientScope"))
    throw validation_error("At least one of name, permissions or patientScope is required");
  std::vector<FieldError> errors;
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> permissions;
  std::optional<std::string> patient_scope;
  if (present("name")) name = name_field(body, "name", errors);
  if (present("permissions")) permissions = permissions_field(body, errors);
  if (present("patientScope")) patient_scope = patient_scope_field(body, errors);
  params::throw_if_any(errors);
  if (permissions) require_within_own(scope, *permissions);

  auto lease = service.db().acquire();
  db::Transaction tx(*lease);
  Repository repo(service.db());
  auto role = changeable_role(repo, scope, ctx.params.at("id"));
  if (name) role.display_name = *name;
  if (permissions) role.permissions = *permissions;
  // The scope check runs only when the scope actually changes, so resending a role's current "all"
  // passes even for an "own" caller.
  if (patient_scope && *patient_scope != role.patient_scope) {
    require_patient_scope_within_own(repo.caller_patient_scope(scope), *patient_scope);
    role.patient_scope = *patient_scope;
  }
  // A rename alone disconnects nobody. Sending permissions or patientScope, even unchanged,
  // reconnects every holder.
  const bool reach_changed = permissions || patient_scope;
  repo.update_role(scope, role);
  const auto holders = reach_changed ? repo.role_holder_users(scope, role.id) : std::vector<std::string>{};
  tx.commit();
  // Connections are closed only after commit, so holders reconnect under the committed
  // permissions.
  for (const auto& user : holders) reconnect_member(service, scope, user);
  return ok(role_json(role));
}

Reply archive_role(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  auto lease = service.db().acquire();
  db::Transaction tx(*lease);
  Repository repo(service.db());
  auto role = changeable_role(repo, scope, ctx.params.at("id"));
  // Inactive memberships are not counted, so a role held only by deactivated members can be
  // archived. The 409 carries the count in details.holders.
  if (auto holders = repo.role_holders(scope, role.id); holders > 0)
    throw ApiError(409, "ROLE_IN_USE",
                   "This role is still held by " + std::to_string(holders) +
                       " member(s). Give them another role before deleting it.",
                   {{"holders", holders}});
  const TimeMs now = service.now();
  repo.archive_role(scope, role.id, now);
  tx.commit();
  return ok({{"id", role.id}, {"archivedAt", iso_time(now)}});
}

}  // namespace

// All three routes are tenant routes and need tenant:manage-permissions.
void register_role_routes(Router& router, ServiceContext& context) {
  constexpr const char* kManage = "tenant:manage-permissions";
  router.add("POST", "/tenant/roles", Access::Tenant, kManage, with(context, create_role));
  router.add("PATCH", "/tenant/roles/{id}", Access::Tenant, kManage, with(context, update_role));
  router.add("POST", "/tenant/roles/{id}/archive", Access::Tenant, kManage, with(context, archive_role));
}

}  // namespace n6::service::team
