// POST /tenant/members/invite, PATCH /tenant/members/{membershipId}/role, and POST
// regenerate-code, reset-pin and deactivate of /tenant/members/{membershipId}.
#include "auth/auth_area.hpp"
#include "auth/auth_repository.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "realtime/publisher.hpp"
#include "team/team_area.hpp"
#include "team/team_repository.hpp"
#include "team/team_rules.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::team {

namespace {

// A team change: a transaction holding the tenant's team lock.
struct TeamChange {
  // Members are built in declaration order: connection lease, then the transaction on it, then the
  // repository. The team lock is taken inside the transaction before any handler reads the team.
  explicit TeamChange(ServiceContext& service, const TenantScope& scope)
      : lease(service.db().acquire()), tx(*lease), repo(service.db()) {
    repo.lock_team(scope);
  }
  // Declaration order matters: `tx` is built from `*lease`, so it must follow it.
  db::Database::Lease lease;
  db::Transaction tx;
  Repository repo;
};

// The answer that carries a sign-in code: only invite and regenerate-code give one.
Json code_answer(const TeamMember& member, const TeamRole& role, const std::string& code) {
  return {{"membershipId", member.id},
          {"userId", member.user_id},
          {"name", member.name},
          {"roleSlug", role.slug},
          {"roleDisplayName", role.display_name},
          {"activationCode", code}};
}

const std::string& membership_id(RequestContext& ctx) {
  // Each route registered below has {membershipId} in its path.
  return ctx.params.at("membershipId");
}

TeamMember existing_member(Repository& repo, const TenantScope& scope, const std::string& id) {
  // The path id is lower-cased first, so an upper-case UUID finds the same member.
  auto member = repo.member(scope, to_lower_ascii(id));
  if (!member) throw member_not_found();
  return *member;
}

// Checks the role being granted: it must exist, must not be the owner role, and may carry only the
// permissions and patient scope the caller holds.
TeamRole assignable_role(Repository& repo, const TenantScope& scope, const std::string& role_id) {
  auto role = repo.role(scope, role_id);
  if (!role) throw role_not_found();
  if (role->slug == kOwnerSlug) throw owner_locked();
  require_within_own(scope, role->permissions);
  require_patient_scope_within_own(repo.caller_patient_scope(scope), role->patient_scope);
  return *role;
}

void require_changeable(const TeamMember& member) {
  if (member.role_slug == kOwnerSlug) throw owner_locked();
}

// A member who holds what the caller does not (a permission, or the patient scope "all") is out
// of the caller's reach: taking it away is as much beyond the caller as granting it.
void require_within_reach(Repository& repo, const TenantScope& scope, const TeamMember& member) {
  // Checks the member's current role, just as `assignable_role` checks the new one.
  auto role = repo.role(scope, member.role_id);
  if (!role) return;  // a member without a readable role holds nothing
  require_within_own(scope, role->permissions);
  require_patient_scope_within_own(repo.caller_patient_scope(scope), role->patient_scope);
}

Reply invite(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto name = name_field(body, "name", errors);
  auto role_id = uuid_field(body, "roleId", errors);
  std::optional<std::string> branch_id;
  // An absent or null branchId means no branch.
  if (body.contains("branchId") && !body["branchId"].is_null())
    branch_id = uuid_field(body, "branchId", errors);
  // All field errors are reported together, before the team lock is taken.
  params::throw_if_any(errors);

  TeamChange change(service, scope);
  auto role = assignable_role(change.repo, scope, *role_id);
  if (branch_id && !tenancy::Repository(service.db()).branch_in_tenant(scope.tenant_id(), *branch_id))
    throw validation_error("branchId must be a branch of this clinic",
                           {{"branchId", "invalid", "branchId must be a branch of this clinic"}});
  // Checked after the team lock is taken, with the insert in the same transaction.
  if (change.repo.name_in_use(scope, *name))
    throw ApiError(409, "MEMBER_NAME_TAKEN", "An active employee with this name already exists");
  auto [membership, user] = change.repo.add_waiting_member(scope, *name, role.id, branch_id, service.now());
  const std::string code = auth::issue_sign_in_code(service, membership);
  change.tx.commit();
  return Reply{201,
               code_answer({membership, user, *name, "pending_activation", role.id, role.slug}, role, code),
               false,
               {}};
}

// Order: member exists, is not the owner, is within reach under its current role, and the new role
// is assignable.
Reply change_role(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  std::vector<FieldError> errors;
  auto role_id = uuid_field(ctx.json_object(), "roleId", errors);
  params::throw_if_any(errors);

  TeamChange change(service, scope);
  auto member = existing_member(change.repo, scope, membership_id(ctx));
  require_changeable(member);
  require_within_reach(change.repo, scope, member);
  auto role = assignable_role(change.repo, scope, *role_id);
  change.repo.set_member_role(scope, member.id, role.id);
  change.tx.commit();
  // Runs after commit, so the member reconnects with the role already stored.
  reconnect_member(service, scope, member.user_id);
  return ok({{"membershipId", member.id}, {"roleId", role.id}, {"roleSlug", role.slug}});
}

Reply regenerate_code(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  // The pipeline admits only active members, so this is an active owner.
  if (scope.role_slug() != kOwnerSlug)
    throw ApiError(403, "OWNER_REQUIRED", "Only the clinic owner can create a new sign-in code");
  TeamChange change(service, scope);
  auto member = existing_member(change.repo, scope, membership_id(ctx));
  require_changeable(member);
  // Pending members may get a new code, since that is how they activate; deactivated ones get 409.
  if (member.status != "active" && member.status != "pending_activation")
    throw ApiError(409, "MEMBER_INACTIVE", "This member is deactivated");
  auto role = change.repo.role(scope, member.role_id);
  if (!role) throw role_not_found();
  // The previous code stops working: issuing revokes the membership's earlier codes.
  const std::string code = auth::issue_sign_in_code(service, member.id);
  change.tx.commit();
  return ok(code_answer(member, *role, code));
}

// No reach check: a caller with tenant:manage-permissions may reset any non-owner member's PIN.
Reply reset_pin(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  TeamChange change(service, scope);
  auto member = existing_member(change.repo, scope, membership_id(ctx));
  // The owner's membership is the owner's alone, its offline PIN included.
  if (member.user_id != scope.user_id()) require_changeable(member);
  const TimeMs now = service.now();
  change.repo.mark_pin_reset(scope, member.id, now);
  change.tx.commit();
  return ok({{"membershipId", member.id}, {"pinResetAt", iso_time(now)}});
}

Reply deactivate(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  TeamChange change(service, scope);
  auto member = existing_member(change.repo, scope, membership_id(ctx));
  // Checked before `require_changeable`, so an owner deactivating themselves gets
  // SELF_DEACTIVATION rather than the owner-lock error.
  if (member.user_id == scope.user_id())
    throw ApiError(403, "SELF_DEACTIVATION", "You cannot deactivate yourself");
  require_changeable(member);
  require_within_reach(change.repo, scope, member);
  std::vector<std::string> ended;
  // For an already inactive member nothing is written, yet the call still succeeds and still
  // closes live connections.
  if (member.status != "inactive") {
    change.repo.deactivate_member(scope, member.id);
    // Sessions bound to this clinic end; an account that belongs nowhere else loses them all.
    const bool everywhere = !change.repo.has_other_active_membership(scope, member.user_id);
    ended = auth::Repository(service.db())
                .revoke_member_sessions(member.user_id, scope.tenant_id(), everywhere, service.now());
  }
  change.tx.commit();
  // Live sessions are closed only after commit; 4401 ends the revoked sessions, and 4403 below
  // closes the member's connections to this tenant.
  for (const auto& session : ended) service.publisher().close_session(session, 4401, "membership_ended");
  service.publisher().close_member(scope.tenant_id(), member.user_id, 4403, "membership_ended");
  return ok({{"membershipId", member.id}, {"status", "inactive"}});
}

}  // namespace

// Every route needs tenant access and the tenant:manage-permissions permission.
void register_member_routes(Router& router, ServiceContext& context) {
  constexpr const char* kManage = "tenant:manage-permissions";
  router.add("POST", "/tenant/members/invite", Access::Tenant, kManage, with(context, invite));
  router.add("PATCH", "/tenant/members/{membershipId}/role", Access::Tenant, kManage,
             with(context, change_role));
  router.add("POST", "/tenant/members/{membershipId}/regenerate-code", Access::Tenant, kManage,
             with(context, regenerate_code));
  router.add("POST", "/tenant/members/{membershipId}/reset-pin", Access::Tenant, kManage,
             with(context, reset_pin));
  router.add("POST", "/tenant/members/{membershipId}/deactivate", Access::Tenant, kManage,
             with(context, deactivate));
}

}  // namespace n6::service::team
