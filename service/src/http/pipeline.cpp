/*
 * Carries each plain request through routing and checks to its handler, and turns every outcome
 * into a response that carries a request id and a correlation id. handle picks the health or v1
 * router from the path and answers OPTIONS and 405 itself. It then runs authenticate, check_csrf,
 * scope_tenant and check_permission in that order. An ApiError, a database error or any other
 * exception becomes the same JSON error envelope. admit_realtime repeats the session and tenant
 * checks for WebSocket upgrades, but reports close codes instead of throwing.
 */
#include "http/pipeline.hpp"

#include <algorithm>
#include <iostream>

#include "auth/auth_repository.hpp"
#include "common/security.hpp"
#include "contract/contract_tables.hpp"
#include "db/database.hpp"
#include "http/cookies.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service {

namespace {

std::string dump(const Json& value) {
  // Invalid UTF-8 is replaced instead of making dump throw, so bad text that a request carried
  // cannot fail the response itself.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Request ids from the client are echoed when they are short visible tokens.
bool valid_request_id(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->size() > 128) return false;
  return std::all_of(value->begin(), value->end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
}

bool is_safe_method(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool is_version_segment(const std::string& segment) {
  // "v2" and "v10" count as version segments, "v" and "vx" do not, so an unknown version gets its
  // own 404 code instead of a plain no-route answer.
  return segment.size() >= 2 && segment[0] == 'v' &&
         std::all_of(segment.begin() + 1, segment.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct RequestIds {
  std::string request_id;
  std::string correlation_id;
};

RequestIds ids_of(const HttpRequest* request) {
  RequestIds ids{security::uuid_v4(), {}};
  std::optional<std::string> correlation;
  if (request) {
    auto incoming = request->header("x-request-id");
    if (valid_request_id(incoming)) ids.request_id = *incoming;
    correlation = request->header("x-correlation-id");
  }
  // A client correlation id is used only if it is a UUID. Otherwise the request id is reused when
  // it is a UUID (a client id such as "abc-1" is not), else a fresh UUID is made.
  if (correlation && security::is_uuid(*correlation))
    ids.correlation_id = *correlation;
  else
    ids.correlation_id = security::is_uuid(ids.request_id) ? ids.request_id : security::uuid_v4();
  return ids;
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

}  // namespace

HttpResponse Pipeline::envelope(const ApiError& error, const std::string& request_id,
                                const std::string& correlation_id) const {
  Json field_errors = Json::array();
  const auto& all = error.field_errors();
  // With a cap of 50 and 300 field errors, 50 are listed and omittedFieldErrors is 250.
  const std::size_t shown = std::min(all.size(), context_.options().max_field_errors);
  for (std::size_t i = 0; i < shown; ++i) {
    Json item = {{"field", all[i].field}, {"code", all[i].code}};
    if (!all[i].message.empty()) item["message"] = all[i].message;
    field_errors.push_back(std::move(item));
  }
  Json details = error.details().is_object() ? error.details() : Json::object();
  // A body with thousands of bad fields gets a short answer that says how many were left out.
  if (shown < all.size()) details["omittedFieldErrors"] = all.size() - shown;
  Json body = {{"code", error.code()},    {"message", error.what()}, {"correlationId", correlation_id},
               {"requestId", request_id}, {"details", details},      {"fieldErrors", field_errors}};
  HttpResponse response;
  response.status = error.status();
  response.body = dump(body);
  // Headers the error carries come first, such as Allow on a 405 or the cookie-clearing Set-Cookie
  // lines for an invalid session; the id headers follow.
  response.headers = error.headers;
  response.headers.emplace_back("x-request-id", request_id);
  response.headers.emplace_back("x-correlation-id", correlation_id);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

HttpResponse Pipeline::error_response(int status, const std::string& code, const std::string& message,
                                      const HttpRequest* request) const {
  auto ids = ids_of(request);
  auto response = envelope(ApiError(status, code, message), ids.request_id, ids.correlation_id);
  response.close = true;
  return response;
}

HttpResponse Pipeline::handle(const HttpRequest& request) const {
  // The ids are made before the try, so every error path, an unrouted path included, answers with
  // the same ids.
  const auto ids = ids_of(&request);
  try {
    const std::string& path = request.path;
    // "/apix" fails here, because the prefix test needs the slash after "/api".
    if (path != "/api" && path.rfind("/api/", 0) != 0)
      throw not_found("No route for " + request.method + " " + path);
    // This keeps the leading slash: "/api/v1/users" gives "/v1/users", and "/api" gives "", which
    // falls to the final not-found branch.
    const std::string rest = path.substr(4);
    const Router* router = &api_;
    std::string route_path;
    auto parts = Router::split_path(rest);
    if (!parts.empty() && parts[0] == "health") {
      router = &health_;
      route_path = rest;
    } else if (!parts.empty() && is_version_segment(parts[0])) {
      if (parts[0] != "v1")
        throw ApiError(404, "UNSUPPORTED_API_VERSION", "API version " + parts[0] + " is not supported",
                       {{"supportedVersions", Json::array({"v1"})}, {"requestedVersion", parts[0]}});
      // This drops "/v1", so the api router matches "/users" for "/v1/users"; health routes
      // instead get the whole remainder.
      route_path = rest.substr(3);
    } else {
      throw not_found("No route for " + request.method + " " + path);
    }

    auto match = router->match(request.method, route_path);
    // OPTIONS is answered before any authentication whenever some method serves the path, and the
    // Allow list puts OPTIONS first.
    if (request.method == "OPTIONS" && !match.allowed_methods.empty()) {
      HttpResponse response;
      response.status = 204;
      response.content_type.clear();
      response.headers = {{"Allow", "OPTIONS, " + join(match.allowed_methods, ", ")},
                          {"x-request-id", ids.request_id},
                          {"x-correlation-id", ids.correlation_id}};
      return response;
    }
    if (!match.route) {
      // A path served only under other methods gets 405 with an Allow header; a path with no
      // routes at all gets 404.
      if (!match.allowed_methods.empty()) {
        ApiError error(405, "NOT_FOUND", "Method " + request.method + " is not allowed here");
        error.headers.emplace_back("Allow", join(match.allowed_methods, ", "));
        throw error;
      }
      throw not_found("No route for " + request.method + " " + path);
    }
    const Route& route = *match.route;

    RequestContext ctx(request);
    ctx.params = std::move(match.params);
    ctx.request_id = ids.request_id;
    ctx.correlation_id = ids.correlation_id;
    // The order matters: a Tenant route without a valid session has already thrown in
    // authenticate, so scope_tenant can rely on ctx.session being set.
    authenticate(ctx, route);
    // Only a request with a session and a state-changing method is checked; GET, HEAD and OPTIONS
    // skip CSRF.
    if (ctx.session && !is_safe_method(request.method)) check_csrf(ctx);
    if (route.access == Access::Tenant) scope_tenant(ctx);
    check_permission(ctx, route);

    Reply reply = route.handler(ctx);
    HttpResponse response;
    response.status = reply.status;
    if (reply.no_body)
      response.content_type.clear();
    else
      response.body = dump(reply.body);
    response.headers = std::move(reply.headers);
    response.headers.emplace_back("x-request-id", ids.request_id);
    response.headers.emplace_back("x-correlation-id", ids.correlation_id);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  } catch (const ApiError& error) {
    return envelope(error, ids.request_id, ids.correlation_id);
  } catch (const db::DbError& error) {
    std::cerr << "n6-clinic-service: database error on " << request.method << " " << request.path << ": "
              << error.what() << std::endl;
    return envelope(ApiError(500, "DATABASE_ERROR", "The database could not complete the request"),
                    ids.request_id, ids.correlation_id);
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: internal error on " << request.method << " " << request.path << ": "
              << error.what() << std::endl;
    return envelope(ApiError(500, "INTERNAL_ERROR", "Internal error"), ids.request_id, ids.correlation_id);
  }
}

void Pipeline::authenticate(RequestContext& ctx, const Route& route) const {
  if (route.access == Access::Public) return;
  auto token = cookies::read(ctx.request, cookies::kSession);
  // A missing or empty cookie ends quietly on OptionalSession routes and gives 401 on the other
  // non-public routes.
  if (!token || token->empty()) {
    if (route.access == Access::OptionalSession) return;
    throw unauthorized("Authentication required");
  }
  std::optional<SessionRow> session;
  // Only the SHA-256 of the token is looked up. A token longer than 256 characters is never looked
  // up and counts as invalid.
  if (token->size() <= 256)
    session = auth::Repository(context_.db()).find_session(security::sha256_hex(*token), context_.now());
  if (!session || session->user.status != "active") {
    if (route.access == Access::OptionalSession) return;
    ApiError error = unauthorized("Session expired or invalid");
    // A session that is invalid or expired on a route that needs one also clears both cookies,
    // with Secure following the tls option.
    error.headers = cookies::cleared(context_.options().tls);
    throw error;
  }
  ctx.session = std::move(session);
}

void Pipeline::check_csrf(RequestContext& ctx) const {
  auto header = ctx.request.header("x-csrf-token");
  auto cookie = cookies::read(ctx.request, cookies::kCsrf);
  // The header must equal the CSRF cookie, and its hash must equal the session's stored csrf_hash.
  // Both comparisons use constant_time_equal, and the cookie alone, or a token from another
  // session, fails.
  bool ok = header && !header->empty() && cookie && security::constant_time_equal(*header, *cookie) &&
            security::constant_time_equal(security::sha256_hex(*header), ctx.session->csrf_hash);
  if (!ok) throw forbidden("CSRF token missing or invalid");
}

void Pipeline::scope_tenant(RequestContext& ctx) const {
  auto tenant = ctx.request.header("x-tenant-id");
  if (!tenant || trim(*tenant).empty())
    throw validation_error("X-Tenant-Id header is required",
                           {{"X-Tenant-Id", "required", "X-Tenant-Id header is required"}});
  // The tenant id is trimmed and lower-cased before the UUID check, so upper- and lower-case forms
  // of one UUID name the same tenant.
  std::string tenant_id = to_lower_ascii(trim(*tenant));
  if (!security::is_uuid(tenant_id))
    throw validation_error("X-Tenant-Id must be a UUID",
                           {{"X-Tenant-Id", "invalid_uuid", "Expected a UUID"}});
  // A session bound to one tenant cannot switch to another tenant, even one where the user holds a
  // membership.
  if (ctx.session->tenant_id && *ctx.session->tenant_id != tenant_id)
    throw forbidden("Not a member of this tenant");
  tenancy::Repository tenancy(context_.db());
  auto membership = tenancy.active_membership(tenant_id, ctx.session->user_id);
  if (!membership) throw forbidden("Not a member of this tenant");

  std::optional<std::string> branch_id;
  auto branch = ctx.request.header("x-branch-id");
  if (branch && !trim(*branch).empty()) {
    std::string id = to_lower_ascii(trim(*branch));
    // The placeholder branch id leaves branch_id empty, the same as an absent or blank header; any
    // other id must be a UUID of a branch in this tenant.
    if (id != contract::kPlaceholderBranchId) {
      if (!security::is_uuid(id))
        throw validation_error("X-Branch-Id must be a UUID",
                               {{"X-Branch-Id", "invalid_uuid", "Expected a UUID"}});
      if (!tenancy.branch_in_tenant(tenant_id, id)) throw forbidden("Branch does not belong to this tenant");
      branch_id = id;
    }
  }
  ctx.tenant = TenantScope(tenant_id, branch_id, ctx.session->user_id, membership->role_slug,
                           std::move(membership->permissions));
}

void Pipeline::check_permission(const RequestContext& ctx, const Route& route) const {
  // Whatever the access kind: a permission is held only within a verified tenant scope.
  if (!route.permission.empty() && !ctx.has_permission(route.permission))
    throw ApiError(403, "PERMISSION_DENIED", "Missing permission " + route.permission,
                   {{"requiredPermission", route.permission}});
}

RealtimeAdmission Pipeline::admit_realtime(const HttpRequest& request) const {
  RealtimeAdmission admission;
  try {
    auto token = cookies::read(request, cookies::kSession);
    std::optional<SessionRow> session;
    if (token && !token->empty() && token->size() <= 256)
      session = auth::Repository(context_.db()).find_session(security::sha256_hex(*token), context_.now());
    if (!session || session->user.status != "active") {
      admission.close_code = 4401;
      admission.close_reason = "unauthorized";
      return admission;
    }
    // Browsers send Origin: a page of another origin may not use the cookie here.
    if (auto origin = request.header("origin")) {
      auto host = request.header("host").value_or("");
      // Origin must be the request's own Host under http or https; a request that sends no Origin
      // skips this check.
      if (*origin != std::string("http://") + host && *origin != std::string("https://") + host) {
        admission.close_code = 4403;
        admission.close_reason = "origin_not_allowed";
        return admission;
      }
    }
    std::string tenant_id = to_lower_ascii(trim(request.query_param("tenantId").value_or("")));
    std::optional<MembershipRow> membership;
    // A missing or malformed tenantId, or one that differs from the session's bound tenant, skips
    // the lookup and is refused with 4403 like a non-member.
    if (security::is_uuid(tenant_id) && (!session->tenant_id || *session->tenant_id == tenant_id))
      membership = tenancy::Repository(context_.db()).active_membership(tenant_id, session->user_id);
    if (!membership) {
      admission.close_code = 4403;
      admission.close_reason = "forbidden";
      return admission;
    }
    admission.accepted = true;
    admission.tenant_id = tenant_id;
    admission.user_id = session->user_id;
    admission.session_id = session->id;
    admission.permissions = membership->permissions;
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: realtime admission failed: " << error.what() << std::endl;
    admission.accepted = false;
    admission.close_code = 1011;
    admission.close_reason = "internal_error";
  }
  return admission;
}

}  // namespace n6::service
