// GET /auth/memberships, and the tenant's permissions, branches, context, roles and members.
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "tenancy/tenancy_area.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::tenancy {

namespace {

// Lists the signed-in user's active memberships, filtered by the request's search text and paged.
// A tenant id on the session limits the list to that tenant.
Reply memberships(ServiceContext& service, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  // An employee session belongs to the tenant of its sign-in code.
  auto list =
      Repository(service.db())
          .memberships(ctx.session->user_id, ctx.session->tenant_id, params::search_text(ctx.request), page);
  return ok(params::list_body("memberships", list, page));
}

// Answers from the scope the pipeline already built, without reading the database.
Reply permissions(ServiceContext&, RequestContext& ctx) {
  return ok({{"permissions", ctx.scope().permissions()}, {"role", ctx.scope().role_slug()}});
}

// includeDeleted=true adds archived branches to the list.
Reply branches(ServiceContext& service, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  bool include_deleted = params::flag(ctx.request, "includeDeleted");
  return ok(params::list_body("branches",
                              Repository(service.db()).branches(ctx.scope(), include_deleted, page), page));
}

// A missing tenant row gives empty slug, name and template instead of an error. Support sessions
// are those still active at service.now().
Reply tenant_context(ServiceContext& service, RequestContext& ctx) {
  Repository repo(service.db());
  auto tenant = repo.tenant(ctx.scope());
  return ok({{"tenantId", ctx.scope().tenant_id()},
             {"tenantSlug", tenant ? tenant->slug : ""},
             {"tenantDisplayName", tenant ? tenant->display_name : ""},
             {"businessTemplate", tenant ? tenant->business_template : ""},
             {"role", ctx.scope().role_slug()},
             {"activeSupportSessions", repo.active_support_sessions(ctx.scope(), service.now())}});
}

Reply roles(ServiceContext& service, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  bool include_deleted = params::flag(ctx.request, "includeDeleted");
  auto list =
      Repository(service.db()).roles(ctx.scope(), include_deleted, params::search_text(ctx.request), page);
  return ok(params::list_body("roles", list, page));
}

Reply members(ServiceContext& service, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  params::flag(ctx.request, "includeDeleted");
  auto list = Repository(service.db()).members(ctx.scope(), params::search_text(ctx.request), page);
  return ok(params::list_body("members", list, page));
}

}  // namespace

// The memberships list needs only a session, and the rest need a tenant scope. Roles and members
// also name tenant:manage-permissions. The profile routes are added here as well, so one
// register_routes call covers the whole area.
void register_routes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/memberships", Access::Session, "", with(context, memberships));
  router.add("GET", "/tenant/permissions", Access::Tenant, "", with(context, permissions));
  router.add("GET", "/tenant/branches", Access::Tenant, "", with(context, branches));
  router.add("GET", "/tenant/context", Access::Tenant, "", with(context, tenant_context));
  router.add("GET", "/tenant/roles", Access::Tenant, "tenant:manage-permissions", with(context, roles));
  router.add("GET", "/tenant/members", Access::Tenant, "tenant:manage-permissions", with(context, members));
  register_profile_routes(router, context);
}

}  // namespace n6::service::tenancy
