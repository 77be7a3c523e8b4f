/*
 * Serves the service's HTTP API, with sign-in, sessions, tenant workspace reads and preferences,
 * and admits realtime connections. handle() is the single entry point: it strips the /api prefix
 * and version, matches a route, then runs authenticate, check_csrf (only for unsafe methods with a
 * session) and scope_tenant in that order before the handler, so handlers can rely on ctx.session
 * and ctx.membership being set for their access level. Every ApiError, database error or other
 * exception is turned into one JSON error envelope carrying the request and correlation ids.
 * Sign-in state is shared through the store, the rate limiters, the file-backed secret and the
 * realtime hub, which also receives update and notification messages.
 */
#include "app.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "config_keys.hpp"
#include "permissions.hpp"

namespace n6::service {

namespace {

constexpr const char* kSessionCookie = "orvane_session";
constexpr const char* kCsrfCookie = "orvane_csrf";
constexpr const char* kBranchPlaceholder = "00000000-0000-4000-8000-000000000001";
constexpr int kMaxJsonDepth = 64;

// Compact output (indent -1); invalid UTF-8 in strings is replaced instead of making dump throw,
// so a bad stored string cannot turn a reply into a 500.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Request ids from the client are echoed when they are short visible tokens.
bool valid_request_id(const std::optional<std::string>& value) {
  // For example "req-42:a" is echoed, while "a b", an empty value or 129 characters are rejected
  // and a fresh UUID is used instead.
  if (!value || value->empty() || value->size() > 128) return false;
  return std::all_of(value->begin(), value->end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
}

// Only these methods skip the CSRF check in handle().
bool is_safe_method(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// Accepts "v1" or "v10" but not "v" or "version"; handle() uses this to tell a version prefix from
// an unknown path.
bool is_version_segment(const std::string& segment) {
  return segment.size() >= 2 && segment[0] == 'v' &&
         std::all_of(segment.begin() + 1, segment.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Compares against '0'..'9' directly, so only ASCII digits pass whatever the locale.
bool is_eight_digits(const std::string& text) {
  return text.size() == 8 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// hasMore is computed from what was returned: offset 20 with 5 items and total 30 gives 25 < 30,
// so true; offset 20 with 10 items gives false.
Json list_body(const char* name, const ListResult& list, const Page& page) {
  return {{name, list.items},
          {"total", list.total},
          {"offset", page.offset},
          {"limit", page.limit},
          {"hasMore", page.offset + static_cast<std::int64_t>(list.items.size()) < list.total}};
}

// An absent parameter means false; only the exact lower-case words are accepted, so "TRUE" or "1"
// is a 400.
bool parse_bool_param(const HttpRequest& request, const std::string& name) {
  auto value = request.query_param(name);
  if (!value) return false;
  if (*value == "true") return true;
  if (*value == "false") return false;
  throw validation_error(name + " must be \"true\" or \"false\"",
                         {{name, "invalid_enum", "Expected true or false"}});
}

// Reads an optional text field; wrong types are field errors.
std::optional<std::string> text_field(const Json& body, const std::string& name,
                                      std::vector<FieldError>& errors) {
  // A missing key and an explicit null both count as not given.
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // The error is recorded rather than thrown so callers can report every bad field at once.
    errors.push_back({name, "invalid_type", name + " must be a string"});
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

namespace http_util {

// Scans every Cookie header in order and returns the first pair whose trimmed name matches; for
// "a=1; orvane_session=\"abc\"" asking for the session cookie returns abc. Parts without '=' are
// skipped, and one pair of surrounding quotes is removed.
std::optional<std::string> cookie(const HttpRequest& request, const std::string& name) {
  for (const auto& [header, value] : request.headers) {
    if (header != "cookie") continue;
    std::size_t pos = 0;
    while (pos < value.size()) {
      auto end = value.find(';', pos);
      if (end == std::string::npos) end = value.size();
      std::string part = trim(value.substr(pos, end - pos));
      auto eq = part.find('=');
      if (eq != std::string::npos && trim(part.substr(0, eq)) == name) {
        std::string v = trim(part.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
      // Moving past the ';' (or past the end) guarantees the loop advances even on empty parts
      // such as ";;".
      pos = end + 1;
    }
  }
  return std::nullopt;
}

Page parse_page(const HttpRequest& request) {
  auto parse_int = [](const std::string& name, const std::string& text) {
    std::int64_t value = 0;
    // from_chars leaves ptr short of the end on trailing junk, so "12x" and "1.5" are rejected,
    // and out-of-range values set ec.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
      throw validation_error(name + " must be an integer",
                             {{name, "invalid_type", name + " must be an integer"}});
    return value;
  };
  Page page;
  if (auto offset = request.query_param("offset")) {
    page.offset = parse_int("offset", *offset);
    // A negative offset is an error, but a bad limit is clamped instead of rejected.
    if (page.offset < 0)
      throw validation_error("offset must be 0 or more",
                             {{"offset", "too_small", "offset must be 0 or more"}});
  }
  if (auto limit = request.query_param("limit")) {
    page.limit = parse_int("limit", *limit);
    // For example limit=0 becomes 20 and limit=500 becomes 100.
    if (page.limit < 1) page.limit = 20;
    if (page.limit > 100) page.limit = 100;
  }
  return page;
}

}  // namespace http_util

bool RequestContext::has_permission(const std::string& permission) const {
  // Non-tenant routes never set membership, so every permission check fails there.
  if (!membership) return false;
  const auto& list = membership->permissions;
  return std::find(list.begin(), list.end(), permission) != list.end();
}

const Json& RequestContext::json_object() {
  // The parsed body is cached, so later calls on the same context neither re-parse nor
  // re-validate.
  if (body_) return *body_;
  auto content_type = request.header("content-type");
  if (content_type) {
    auto lowered = to_lower_ascii(trim(*content_type));
    // A missing Content-Type is accepted; when present it must start with application/json, so
    // "application/json; charset=utf-8" passes.
    if (lowered.rfind("application/json", 0) != 0)
      throw validation_error("Content-Type must be application/json");
  }
  if (trim(request.body).empty()) throw validation_error("Request body must be a JSON object");
  Json parsed;
  try {
    // The callback runs for each parse event and aborts once nesting passes kMaxJsonDepth,
    // bounding work on deeply nested input.
    parsed = Json::parse(request.body, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) throw validation_error("JSON body is nested too deeply");
      return true;
    });
  } catch (const Json::exception&) {
    // Parse failures reported by the library all become one generic validation message.
    throw validation_error("Malformed JSON body");
  }
  if (!parsed.is_object()) throw validation_error("Request body must be a JSON object");
  body_ = std::move(parsed);
  return *body_;
}

// ---------------------------------------------------------------------------------------------
// App

App::App(ServiceOptions options)
    : options_(std::move(options)),
      store_(options_.db_path.string(), options_.db_pool_size),
      account_failures_(options_.account_failure_limit, options_.account_failure_window_ms),
      address_failures_(options_.address_failure_limit, options_.address_failure_window_ms),
      code_address_(options_.code_address_limit, options_.code_window_ms),
      code_global_(options_.code_global_limit, options_.code_window_ms) {
  // The schema is migrated before any other use of the store.
  store_.migrate();
  auto folder = options_.db_path.parent_path();
  if (folder.empty()) folder = ".";
  // The secret lives beside the database: "data/app.db" uses "data/app.db.secret", and a bare
  // "app.db" uses "./app.db.secret". code_hash depends on it, so replacing the file makes stored
  // sign-in code hashes stop matching.
  secret_ = security::load_or_create_secret(folder / (options_.db_path.filename().string() + ".secret"));
  // Unknown accounts are checked against this hash too, so timing does not tell them apart.
  dummy_password_hash_ = security::hash_password(security::random_token(16), options_.argon2);
  // Routes are built last because the bound handlers call into the members initialised above.
  build_routes();
}

App::~App() = default;

TimeMs App::now() const {
  auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // Every expiry, rate-limit window and generated id time goes through this, so any offset stored
  // in clock_offset_ms_ shifts them all together.
  return wall + clock_offset_ms_.load();
}

void App::build_routes() {
  // Turns a member function into a route handler; the closure captures this, so the routers call
  // back into this App.
  auto bind = [this](Reply (App::*method)(RequestContext&)) {
    return [this, method](RequestContext& ctx) { return (this->*method)(ctx); };
  };
  // Health routes live in their own router because handle() matches them without a version
  // segment.
  health_router_.add("GET", "/health", Access::Public, "", bind(&App::health_live));
  health_router_.add("GET", "/health/live", Access::Public, "", bind(&App::health_live));
  health_router_.add("GET", "/health/ready", Access::Public, "", bind(&App::health_ready));

  auto& r = router_;
  r.add("POST", "/auth/login", Access::Public, "", bind(&App::login));
  // OptionalSession lets sign-out succeed and clear cookies even when the session is already gone.
  r.add("POST", "/auth/logout", Access::OptionalSession, "", bind(&App::logout));
  r.add("POST", "/auth/accept-invitation", Access::Public, "", bind(&App::accept_invitation));
  r.add("GET", "/auth/session", Access::Session, "", bind(&App::current_session));
  r.add("GET", "/auth/memberships", Access::Session, "", bind(&App::memberships));
  r.add("GET", "/business-templates", Access::Public, "", bind(&App::business_templates));
  r.add("GET", "/tenant/permissions", Access::Tenant, "", bind(&App::permissions));
  r.add("GET", "/tenant/configuration", Access::Tenant, "", bind(&App::configuration));
  r.add("GET", "/tenant/branches", Access::Tenant, "", bind(&App::branches));
  r.add("GET", "/tenant/context", Access::Tenant, "", bind(&App::context));
  r.add("GET", "/tenant/preferences", Access::Tenant, "", bind(&App::get_preferences));
  r.add("PUT", "/tenant/preferences", Access::Tenant, "", bind(&App::put_preferences));
  // The fourth argument is the permission scope_tenant demands after resolving the membership; an
  // empty string means none beyond membership.
  r.add("GET", "/tenant/roles", Access::Tenant, "tenant:manage-permissions", bind(&App::roles));
  r.add("GET", "/tenant/members", Access::Tenant, "tenant:manage-permissions", bind(&App::members));
  r.add("GET", "/tenant/notifications", Access::Tenant, "notifications:read", bind(&App::notifications));
  r.add("PATCH", "/tenant/notifications/read", Access::Tenant, "notifications:read",
        bind(&App::mark_notification_read));
}

HttpResponse App::envelope(const ApiError& error, const std::string& request_id,
                           const std::string& correlation_id) {
  Json field_errors = Json::array();
  // The message key is left out when empty instead of sent as an empty string.
  for (const auto& fe : error.field_errors()) {
    Json item = {{"field", fe.field}, {"code", fe.code}};
    if (!fe.message.empty()) item["message"] = fe.message;
    field_errors.push_back(std::move(item));
  }
  Json body = {{"code", error.code()},
               {"message", error.what()},
               {"correlationId", correlation_id},
               {"requestId", request_id},
               {"details", error.details().is_object() ? error.details() : Json::object()},
               {"fieldErrors", field_errors}};
  HttpResponse response;
  response.status = error.status();
  response.body = dump(body);
  // Headers carried by the error (Allow, Retry-After, Set-Cookie) come first, followed by the id
  // and no-store headers.
  response.headers = error.headers;
  response.headers.emplace_back("x-request-id", request_id);
  response.headers.emplace_back("x-correlation-id", correlation_id);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// Builds an error outside the routing path, where request may be null; the ids then come from a
// fresh UUID alone.
HttpResponse App::error_response(int status, const std::string& code, const std::string& message,
                                 const HttpRequest* request) {
  std::string request_id = security::uuid_v4();
  std::string correlation_id = request_id;
  if (request) {
    auto incoming = request->header("x-request-id");
    if (valid_request_id(incoming)) request_id = *incoming;
    auto correlation = request->header("x-correlation-id");
    // If the echoed request id is not a UUID and no valid correlation header was sent,
    // correlation_id keeps the originally generated UUID.
    if (correlation && security::is_uuid(*correlation))
      correlation_id = *correlation;
    else if (security::is_uuid(request_id))
      correlation_id = request_id;
  }
  auto response = envelope(ApiError(status, code, message), request_id, correlation_id);
  // The connection is marked to close after this reply.
  response.close = true;
  return response;
}

std::vector<std::pair<std::string, std::string>> App::session_cookies(const std::string& token,
                                                                      const std::string& csrf,
                                                                      std::int64_t max_age) const {
  const std::string secure = options_.tls ? "; Secure" : "";
  // Max-Age is at least 1 so a session about to expire is never sent as Max-Age=0, which would
  // delete the cookie immediately.
  const std::string age = "; Max-Age=" + std::to_string(std::max<std::int64_t>(max_age, 1));
  // The session cookie is HttpOnly; the CSRF cookie below is not, so page script can copy it into
  // the x-csrf-token header that check_csrf compares.
  return {{"Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/" + age +
                             "; HttpOnly; SameSite=Strict" + secure},
          {"Set-Cookie",
           std::string(kCsrfCookie) + "=" + csrf + "; Path=/" + age + "; SameSite=Strict" + secure}};
}

std::vector<std::pair<std::string, std::string>> App::clear_cookies() const {
  const std::string secure = options_.tls ? "; Secure" : "";
  // Empty values with Max-Age=0 delete both cookies; the attributes match session_cookies so the
  // browser treats them as the same cookies.
  return {{"Set-Cookie",
           std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" + secure},
          {"Set-Cookie", std::string(kCsrfCookie) + "=; Path=/; Max-Age=0; SameSite=Strict" + secure}};
}

HttpResponse App::handle(const HttpRequest& request) {
  std::string request_id = security::uuid_v4();
  auto incoming = request.header("x-request-id");
  if (valid_request_id(incoming)) request_id = *incoming;
  std::string correlation_id;
  auto correlation = request.header("x-correlation-id");
  // A valid incoming correlation id wins; otherwise the request id is reused when it is a UUID,
  // else a new UUID is drawn.
  if (correlation && security::is_uuid(*correlation))
    correlation_id = *correlation;
  else
    correlation_id = security::is_uuid(request_id) ? request_id : security::uuid_v4();

  try {
    const std::string& path = request.path;
    // Both "/api" and "/api/..." pass; "/apix" does not.
    if (path != "/api" && path.rfind("/api/", 0) != 0)
      throw not_found("No route for " + request.method + " " + path);
    // Drops "/api": "/api/v1/auth/login" leaves "/v1/auth/login", and "/api" leaves "", which has
    // no parts and falls to not found.
    const std::string rest = path.substr(4);
    const Router* router = &router_;
    std::string route_path;
    auto parts = Router::split_path(rest);
    if (!parts.empty() && parts[0] == "health") {
      router = &health_router_;
      // Health paths keep their full remainder, e.g. "/health/ready", because the health router
      // registers them that way.
      route_path = rest;
    } else if (!parts.empty() && is_version_segment(parts[0])) {
      // A version-shaped segment other than v1 (say "v2") gets its own 404 code listing the
      // supported versions, unlike an unknown path.
      if (parts[0] != "v1")
        throw ApiError(404, "UNSUPPORTED_API_VERSION", "API version " + parts[0] + " is not supported",
                       {{"supportedVersions", Json::array({"v1"})}, {"requestedVersion", parts[0]}});
      // Strips "/v1": "/v1/auth/login" becomes "/auth/login", the form the main router registered.
      route_path = rest.substr(3);
    } else {
      throw not_found("No route for " + request.method + " " + path);
    }

    auto match = router->match(request.method, route_path);
    // An OPTIONS request for a path with any registered methods is answered here, before
    // authentication, e.g. Allow: "OPTIONS, GET, PUT".
    if (request.method == "OPTIONS" && !match.allowed_methods.empty()) {
      HttpResponse response;
      response.status = 204;
      response.content_type.clear();
      std::string allow = "OPTIONS";
      for (const auto& m : match.allowed_methods) allow += ", " + m;
      response.headers = {
          {"Allow", allow}, {"x-request-id", request_id}, {"x-correlation-id", correlation_id}};
      return response;
    }
    if (!match.route) {
      // A known path with the wrong method is a 405 carrying the allowed methods; an unknown path
      // is a 404.
      if (!match.allowed_methods.empty()) {
        std::string allow;
        for (const auto& m : match.allowed_methods) allow += (allow.empty() ? "" : ", ") + m;
        ApiError error(405, "NOT_FOUND", "Method " + request.method + " is not allowed here");
        error.headers.emplace_back("Allow", allow);
        throw error;
      }
      throw not_found("No route for " + request.method + " " + path);
    }
    const Route& route = *match.route;

    RequestContext ctx(request);
    ctx.params = std::move(match.params);
    ctx.request_id = request_id;
    ctx.correlation_id = correlation_id;
    // The order matters: check_csrf reads ctx.session->csrf_hash and scope_tenant reads
    // ctx.session, both of which authenticate must have set first.
    authenticate(ctx, route);
    if (ctx.session && !is_safe_method(request.method)) check_csrf(ctx);
    if (route.access == Access::Tenant) scope_tenant(ctx, route);

    Reply reply = route.handler(ctx);
    HttpResponse response;
    response.status = reply.status;
    // no_body replies (such as the 204 from logout) send no body and no content type.
    if (reply.no_body) {
      response.content_type.clear();
    } else {
      response.body = dump(reply.body);
    }
    response.headers = std::move(reply.headers);
    response.headers.emplace_back("x-request-id", request_id);
    response.headers.emplace_back("x-correlation-id", correlation_id);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  } catch (const ApiError& error) {
    return envelope(error, request_id, correlation_id);
  } catch (const db::DbError& error) {
    // Database details go only to stderr; the client sees a fixed message.
    std::cerr << "n6-clinic-service: database error on " << request.method << " " << request.path << ": "
              << error.what() << std::endl;
    return envelope(ApiError(500, "DATABASE_ERROR", "The database could not complete the request"),
                    request_id, correlation_id);
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: internal error on " << request.method << " " << request.path << ": "
              << error.what() << std::endl;
    return envelope(ApiError(500, "INTERNAL_ERROR", "Internal error"), request_id, correlation_id);
  }
}

void App::authenticate(RequestContext& ctx, const Route& route) {
  // Public routes never read the cookie, so a stale cookie cannot make them fail.
  if (route.access == Access::Public) return;
  auto token = http_util::cookie(ctx.request, kSessionCookie);
  if (!token || token->empty()) {
    if (route.access == Access::OptionalSession) return;
    throw unauthorized("Authentication required");
  }
  // The hash is kept on the context even if the lookup below fails.
  ctx.session_token_hash = security::sha256_hex(*token);
  std::optional<SessionRow> session;
  // Tokens over 256 characters are never looked up and fall through as invalid.
  if (token->size() <= 256) session = store_.find_session(*ctx.session_token_hash, now());
  if (!session || session->user.status != "active") {
    if (route.access == Access::OptionalSession) return;
    ApiError error = unauthorized("Session expired or invalid");
    // An invalid or expired session also deletes both cookies in the browser.
    error.headers = clear_cookies();
    throw error;
  }
  ctx.session = std::move(session);
}

void App::check_csrf(RequestContext& ctx) {
  auto header = ctx.request.header("x-csrf-token");
  auto cookie = http_util::cookie(ctx.request, kCsrfCookie);
  // Three checks must all hold: a non-empty header, a header equal to the CSRF cookie, and a
  // header whose SHA-256 matches the hash stored with the session, tying the token to this
  // session.
  bool ok = header && !header->empty() && cookie && security::constant_time_equal(*header, *cookie) &&
            security::constant_time_equal(security::sha256_hex(*header), ctx.session->csrf_hash);
  if (!ok) throw forbidden("CSRF token missing or invalid");
}

void App::scope_tenant(RequestContext& ctx, const Route& route) {
  auto tenant = ctx.request.header("x-tenant-id");
  // Only reached for Tenant routes, where authenticate has already thrown if there was no session,
  // so ctx.session is set.
  if (!tenant || trim(*tenant).empty())
    throw validation_error("X-Tenant-Id header is required",
                           {{"X-Tenant-Id", "required", "X-Tenant-Id header is required"}});
  // Lower-cased so "ABC…" and "abc…" name the same tenant in store lookups and comparisons.
  std::string tenant_id = to_lower_ascii(trim(*tenant));
  if (!security::is_uuid(tenant_id))
    throw validation_error("X-Tenant-Id must be a UUID",
                           {{"X-Tenant-Id", "invalid_uuid", "Expected a UUID"}});
  // A session bound to one tenant (an employee session) cannot be used for another, even if the
  // user has memberships there.
  if (ctx.session->tenant_id && *ctx.session->tenant_id != tenant_id)
    throw forbidden("Not a member of this tenant");
  ctx.membership = store_.active_membership(tenant_id, ctx.session->user_id);
  if (!ctx.membership) throw forbidden("Not a member of this tenant");
  ctx.tenant_id = tenant_id;

  auto branch = ctx.request.header("x-branch-id");
  if (branch && !trim(*branch).empty()) {
    std::string branch_id = to_lower_ascii(trim(*branch));
    // A header equal to this fixed value is treated like no branch header: ctx.branch_id stays
    // unset and no check runs.
    if (branch_id != kBranchPlaceholder) {
      if (!security::is_uuid(branch_id))
        throw validation_error("X-Branch-Id must be a UUID",
                               {{"X-Branch-Id", "invalid_uuid", "Expected a UUID"}});
      if (!store_.branch_in_tenant(tenant_id, branch_id))
        throw forbidden("Branch does not belong to this tenant");
      ctx.branch_id = branch_id;
    }
  }

  // The route's permission is checked only after the membership is known, so a non-member gets
  // "Not a member" rather than a permission error.
  if (!route.permission.empty() && !ctx.has_permission(route.permission))
    throw ApiError(403, "PERMISSION_DENIED", "Missing permission " + route.permission,
                   {{"requiredPermission", route.permission}});
}

// ---------------------------------------------------------------------------------------------
// Health

Reply App::health_live(RequestContext&) {
  return Reply{200, {{"status", "ok"}}, false, {}};
}

Reply App::health_ready(RequestContext&) {
  // draining_ is read here only; once set, readiness fails before the database is touched.
  if (draining_) throw ApiError(503, "INTERNAL_ERROR", "The service is shutting down");
  if (!store_.ping()) throw ApiError(503, "DATABASE_ERROR", "The database is not ready");
  return Reply{200, {{"status", "ready"}, {"schemaVersion", store_.schema_version()}}, false, {}};
}

// ---------------------------------------------------------------------------------------------
// Sign-in

Reply App::login(RequestContext& ctx) {
  // Throws validation errors for a missing, non-JSON or non-object body before any field is read.
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto email = text_field(body, "email", errors);
  auto password_field = text_field(body, "password", errors);
  auto code = text_field(body, "activationCode", errors);
  // Type errors are reported first, on their own, before length and format rules.
  if (!errors.empty()) throw validation_error(errors.front().message, errors);
  const std::string password = password_field.value_or("");
  // A present, non-null activationCode selects code sign-in; text_field has already rejected
  // non-string values.
  const bool with_code = body.contains("activationCode") && !body["activationCode"].is_null();

  // Lengths count UTF-8 characters, not bytes.
  if (email && utf8_length(*email) > 320)
    errors.push_back({"email", "too_big", "Email must be at most 320 characters"});
  if (utf8_length(password) > 256)
    errors.push_back({"password", "too_big", "Password must be at most 256 characters"});
  // Code sign-in requires an empty password and exactly 8 digits; email stays optional.
  if (with_code) {
    if (!password.empty())
      errors.push_back({"password", "invalid", "Password must be empty when using an activation code"});
    if (!code || !is_eight_digits(*code))
      errors.push_back({"activationCode", "invalid_format", "Activation code must be 8 digits"});
  } else {
    // Password sign-in requires a non-blank email, so account below is always set on that path.
    if (!email || trim(*email).empty())
      errors.push_back({"email", "required", "Email is required for password login"});
    if (utf8_length(password) < 12)
      errors.push_back({"password", "too_small", "Password must be at least 12 characters"});
  }
  if (!errors.empty()) throw validation_error(errors.front().message, errors);

  const TimeMs now_ms = now();
  const std::string address = ctx.request.remote_address;
  const std::optional<std::string> account = email && !trim(*email).empty()
                                                 ? std::optional<std::string>(to_lower_ascii(trim(*email)))
                                                 : std::nullopt;

  // Builds, without throwing, a 429 whose Retry-After comes from the limiter that refused.
  auto rate_limited = [&](RateLimiter& limiter, const std::string& key) {
    ApiError error(429, "RATE_LIMITED", "Too many sign-in attempts. Please wait a minute and try again.");
    error.headers.emplace_back("Retry-After", std::to_string(limiter.retry_after_seconds(key, now_ms)));
    return error;
  };
  // Blocks are checked before any hashing or lookup, so a blocked account or address costs no
  // password verification.
  if (account && account_failures_.blocked(*account, now_ms)) throw rate_limited(account_failures_, *account);
  if (address_failures_.blocked(address, now_ms)) throw rate_limited(address_failures_, address);
  if (with_code) {
    // Code attempts take a slot per address and from one shared "*" bucket whether or not they
    // succeed, capping total code guessing across all addresses.
    if (!code_address_.try_acquire(address, now_ms)) throw rate_limited(code_address_, address);
    if (!code_global_.try_acquire("*", now_ms)) throw rate_limited(code_global_, "*");
  }

  // Only failed attempts feed the account and address failure counters.
  auto fail = [&](const std::string& message) {
    if (account) account_failures_.record(*account, now_ms);
    address_failures_.record(address, now_ms);
    return unauthorized(message);
  };

  std::string user_id;
  std::optional<std::string> user_email;
  std::optional<std::string> tenant_id;
  std::string kind;
  TimeMs expires_at = 0;

  if (with_code) {
    const std::string hash = code_hash(*code);
    std::optional<CodeRow> found;
    if (account) {
      // With an e-mail, the code must be that account's; misses count against its codes.
      auto user = store_.find_user_by_email(*account);
      if (user) {
        user_email = user->email;
        auto codes = store_.active_codes_for_user(user->id);
        // Every active code is compared with no early exit, and a later match overwrites an
        // earlier one.
        for (const auto& row : codes)
          if (security::constant_time_equal(row.code_hash, hash)) found = row;
        if (!found)
          for (const auto& row : codes) store_.record_code_failure(row.id, options_.code_lock_after);
      }
    } else {
      // Without an email the HMAC hash is looked up directly; this works because code_hash gives
      // the same hash for the same code.
      found = store_.find_active_code(hash);
    }
    // The code, its membership and its user must all be active; any other case is the same generic
    // failure.
    if (!found || found->membership_status != "active" || found->user_status != "active")
      throw fail("Invalid sign-in code");
    // A successful code clears its earlier failure count.
    if (found->failed_attempts > 0) store_.reset_code_failures(found->id);
    user_id = found->user_id;
    tenant_id = found->tenant_id;
    kind = "employee";
    // Employee sessions end after the tenant's configured absolute lifetime.
    auto tenant = store_.tenant(found->tenant_id);
    // The lifetime comes from the template values with the tenant's published overrides, and no
    // user overrides; a missing tenant resolves with an empty template name.
    Json values = config::resolve(tenant ? tenant->business_template : "",
                                  store_.published_config(found->tenant_id).overrides, Json::object());
    // Seconds are scaled to milliseconds, e.g. a 28800-second lifetime gives now + 28,800,000.
    expires_at = now_ms + config::employee_ttl_seconds(values["session.employeeAbsoluteTtlSeconds"]) * 1000;
  } else {
    auto user = store_.find_user_by_email(*account);
    // A missing user, no password or an inactive user still verifies against the dummy hash, so
    // each path pays the same hashing cost.
    const bool has_hash = user && user->password_hash && user->status == "active";
    const bool ok =
        security::verify_password(has_hash ? *user->password_hash : dummy_password_hash_, password);
    if (!ok || !has_hash) throw fail("Invalid email or password");
    user_id = user->id;
    user_email = user->email;
    // Password sessions get a tenant id only for the reply; the session row below leaves its
    // tenant unset.
    tenant_id = store_.first_tenant_of(user_id);
    kind = "password";
    expires_at = now_ms + options_.password_session_ttl_seconds * 1000;
  }
  // Only the account counter is cleared; address failures remain.
  if (account) account_failures_.reset(*account);

  // A fresh session at every sign-in; a session presented with the request is revoked.
  auto presented = http_util::cookie(ctx.request, kSessionCookie);
  std::optional<std::string> replaces;
  if (presented && !presented->empty()) replaces = security::sha256_hex(*presented);
  // Only SHA-256 hashes of the token and CSRF value are stored; the raw values go only into
  // cookies.
  const std::string token = security::random_token(32);
  const std::string csrf = security::random_token(32);
  NewSession session{security::uuid_v7(now_ms),
                     security::sha256_hex(token),
                     security::sha256_hex(csrf),
                     user_id,
                     kind,
                     kind == "employee" ? tenant_id : std::nullopt,
                     now_ms,
                     expires_at,
                     address};
  // The store receives the hash of the presented cookie so that session is revoked as this one is
  // created.
  store_.create_session(session, replaces);

  Json result = {{"userId", user_id}, {"email", user_email ? Json(*user_email) : Json(nullptr)}};
  if (tenant_id) result["tenantId"] = *tenant_id;
  // Max-Age matches the session: a 3600-second password lifetime gives (3,600,000 ms) / 1000 =
  // 3600.
  Reply reply{200, result, false, session_cookies(token, csrf, (expires_at - now_ms) / 1000)};
  return reply;
}

Reply App::logout(RequestContext& ctx) {
  if (ctx.session) {
    // The session is revoked in the store and its open realtime connections are closed with 4401.
    store_.revoke_session(ctx.session->id, now());
    hub_.close_session(ctx.session->id, 4401, "signed_out");
  }
  return Reply{204, Json::object(), true, clear_cookies()};
}

Reply App::current_session(RequestContext& ctx) {
  // The Session access level guarantees a session here.
  const auto& s = *ctx.session;
  Json body = {{"userId", s.user.id},
               {"email", s.user.email ? Json(*s.user.email) : Json(nullptr)},
               {"displayName", s.user.display_name ? Json(*s.user.display_name) : Json(nullptr)},
               {"hasPasswordIdentity", s.user.password_hash.has_value()},
               {"sessionKind", s.kind},
               {"expiresAt", iso_time(s.expires_at)}};
  return Reply{200, body, false, {}};
}

Reply App::memberships(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  auto list = store_.memberships(ctx.session->user_id, trim(ctx.request.query_param("q").value_or("")), page);
  // For employee sessions only memberships of the session's tenant are kept, and total is
  // recounted from the kept rows of this page, so hasMore reflects that count.
  if (ctx.session->tenant_id) {
    // An employee session belongs to the tenant of its sign-in code.
    Json kept = Json::array();
    for (auto& item : list.items)
      if (item["tenantId"] == *ctx.session->tenant_id) kept.push_back(item);
    list.total = static_cast<std::int64_t>(kept.size());
    list.items = std::move(kept);
  }
  return Reply{200, list_body("memberships", list, page), false, {}};
}

Reply App::accept_invitation(RequestContext& ctx) {
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto token = text_field(body, "token", errors);
  auto password = text_field(body, "password", errors);
  if (!errors.empty()) throw validation_error(errors.front().message, errors);
  // Type errors were thrown above, so these checks see strings or absent values only.
  if (!token || token->empty() || utf8_length(*token) > 512)
    errors.push_back({"token", "invalid", "Token must be 1 to 512 characters"});
  if (!password || utf8_length(*password) < 12)
    errors.push_back({"password", "too_small", "Password must be at least 12 characters"});
  else if (utf8_length(*password) > 256)
    errors.push_back({"password", "too_big", "Password must be at most 256 characters"});
  if (!errors.empty()) throw validation_error(errors.front().message, errors);

  const TimeMs now_ms = now();
  const std::string address = ctx.request.remote_address;
  // Shares the sign-in address counter, so failed invitations and failed sign-ins block each
  // other.
  if (address_failures_.blocked(address, now_ms)) {
    ApiError error(429, "RATE_LIMITED", "Too many attempts. Please wait a minute and try again.");
    error.headers.emplace_back("Retry-After",
                               std::to_string(address_failures_.retry_after_seconds(address, now_ms)));
    throw error;
  }
  const std::string hash = security::sha256_hex(*token);
  // The password is hashed before the token is checked, so an unknown token still pays the hashing
  // cost.
  const std::string password_hash = security::hash_password(*password, options_.argon2);
  auto accepted = store_.accept_invitation(hash, password_hash, now_ms);
  if (!accepted) {
    // Only unknown or expired tokens count as failures.
    address_failures_.record(address, now_ms);
    throw not_found("Invitation not found or expired");
  }
  // The user's new password ends every open realtime connection of that user.
  hub_.close_user(accepted->user_id, 4401, "password_changed");
  return Reply{200,
               {{"userId", accepted->user_id}, {"email", accepted->email}, {"tenantId", accepted->tenant_id}},
               false,
               {}};
}

// ---------------------------------------------------------------------------------------------
// Workspace

Reply App::permissions(RequestContext& ctx) {
  // scope_tenant has set membership for every Tenant route.
  return Reply{
      200, {{"permissions", ctx.membership->permissions}, {"role", ctx.membership->role_slug}}, false, {}};
}

Reply App::configuration(RequestContext& ctx) {
  auto tenant = store_.tenant(ctx.tenant_id);
  if (!tenant) throw not_found("Tenant not found");
  auto preview = ctx.request.header("x-configuration-preview");
  // The draft layer is used only for a header value of "draft" (any case); anything else serves
  // published values.
  const bool draft = preview && to_lower_ascii(trim(*preview)) == "draft";
  auto published = store_.published_config(ctx.tenant_id);
  ConfigLayer layer = published;
  if (draft) {
    if (!ctx.has_permission("configuration:manage"))
      throw ApiError(403, "PERMISSION_DENIED", "Missing permission configuration:manage",
                     {{"requiredPermission", "configuration:manage"}});
    layer = store_.draft_config(ctx.tenant_id);
  }
  // Precedence follows resolve: template, then the chosen tenant layer, then this user's own
  // overrides.
  Json values = config::resolve(tenant->business_template, layer.overrides,
                                store_.user_overrides(ctx.tenant_id, ctx.session->user_id));
  Reply reply{
      200, {{"values", values}, {"versionNumber", published.version_number}, {"preview", draft}}, false, {}};
  // Vary marks that the response differs by the preview header.
  reply.headers.emplace_back("Vary", "x-configuration-preview");
  return reply;
}

Reply App::branches(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  bool include_deleted = parse_bool_param(ctx.request, "includeDeleted");
  return Reply{
      200, list_body("branches", store_.branches(ctx.tenant_id, include_deleted, page), page), false, {}};
}

Reply App::context(RequestContext& ctx) {
  auto tenant = store_.tenant(ctx.tenant_id);
  // A tenant missing from the store gives empty strings rather than an error.
  Json body = {{"tenantId", ctx.tenant_id},
               {"tenantSlug", tenant ? tenant->slug : ""},
               {"tenantDisplayName", tenant ? tenant->display_name : ""},
               {"businessTemplate", tenant ? tenant->business_template : ""},
               {"role", ctx.membership->role_slug},
               {"activeSupportSessions", store_.active_support_sessions(ctx.tenant_id, now())}};
  return Reply{200, body, false, {}};
}

Reply App::get_preferences(RequestContext& ctx) {
  return Reply{200, {{"overrides", store_.user_overrides(ctx.tenant_id, ctx.session->user_id)}}, false, {}};
}

Reply App::put_preferences(RequestContext& ctx) {
  const Json& body = ctx.json_object();
  auto it = body.find("overrides");
  if (it == body.end() || !it->is_object())
    throw validation_error("overrides must be an object",
                           {{"overrides", "invalid_type", "Expected an object"}});
  std::vector<FieldError> errors;
  // Every key is checked and all problems are reported together; null values skip value
  // validation.
  for (const auto& [key, value] : it->items()) {
    const auto* info = config::find_key(key);
    if (!info) {
      errors.push_back({"overrides." + key, "unknown_key", "Unknown configuration key " + key});
    } else if (!(info->layers & config::kUser)) {
      errors.push_back({"overrides." + key, "not_user_scoped", "Key " + key + " cannot be set by a user"});
    } else if (!value.is_null()) {
      if (auto problem = config::validate_user_value(key, value))
        errors.push_back({"overrides." + key, "invalid_value", *problem});
    }
  }
  if (!errors.empty()) throw validation_error(errors.front().message, errors);

  const TimeMs now_ms = now();
  // The merged overrides returned by the store are what the reply reports.
  Json merged = store_.merge_user_overrides(ctx.tenant_id, ctx.session->user_id, *it, now_ms);
  // The user's resolved configuration changed: tell that user's connections.
  publish_update(ctx.tenant_id, "configuration", "configuration:read", std::nullopt, std::nullopt,
                 ctx.session->user_id);
  return Reply{200, {{"overrides", merged}, {"updatedAt", iso_time(now_ms)}}, false, {}};
}

Reply App::business_templates(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  const auto& all = config::business_templates();
  ListResult list;
  list.total = static_cast<std::int64_t>(all.size());
  // Pages over the static template list in memory: offset 5, limit 20, total 8 gives items 5, 6
  // and 7.
  for (std::int64_t i = page.offset; i < list.total && i < page.offset + page.limit; ++i) {
    const auto& t = all[static_cast<std::size_t>(i)];
    list.items.push_back({{"id", t.id},
                          {"slug", t.slug},
                          {"displayName", t.display_name},
                          {"description", t.description},
                          {"values", config::template_values(t.id)}});
  }
  return Reply{200, list_body("templates", list, page), false, {}};
}

Reply App::roles(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  bool include_deleted = parse_bool_param(ctx.request, "includeDeleted");
  auto list =
      store_.roles(ctx.tenant_id, include_deleted, trim(ctx.request.query_param("q").value_or("")), page);
  return Reply{200, list_body("roles", list, page), false, {}};
}

Reply App::members(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  // The result is discarded; the call only rejects a value other than true or false.
  parse_bool_param(ctx.request, "includeDeleted");
  auto list = store_.members(ctx.tenant_id, trim(ctx.request.query_param("q").value_or("")), page);
  return Reply{200, list_body("members", list, page), false, {}};
}

Reply App::notifications(RequestContext& ctx) {
  Page page = http_util::parse_page(ctx.request);
  auto list = store_.notifications(ctx.tenant_id, ctx.session->user_id, page);
  Json body = list_body("notifications", list, page);
  std::int64_t unread = 0;
  for (const auto& item : list.items)
    if (item["readAt"].is_null()) ++unread;
  body["unreadOnPage"] = unread;
  return Reply{200, body, false, {}};
}

Reply App::mark_notification_read(RequestContext& ctx) {
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto recipient = text_field(body, "recipientId", errors);
  if (!errors.empty()) throw validation_error(errors.front().message, errors);
  if (!recipient || !security::is_uuid(*recipient))
    throw validation_error("recipientId must be a UUID",
                           {{"recipientId", "invalid_uuid", "Expected a UUID"}});
  auto read_at =
      store_.mark_notification_read(ctx.tenant_id, ctx.session->user_id, to_lower_ascii(*recipient), now());
  if (!read_at) throw not_found("Notification not found");
  return Reply{200, {{"recipientId", to_lower_ascii(*recipient)}, {"readAt", iso_time(*read_at)}}, false, {}};
}

// ---------------------------------------------------------------------------------------------
// Realtime

RealtimeAdmission App::admit_realtime(const HttpRequest& request) {
  // Every refusal is returned as a close code and reason rather than thrown: 4401 no valid
  // session, 4403 wrong origin or no membership, 1011 internal error.
  RealtimeAdmission admission;
  try {
    auto token = http_util::cookie(request, kSessionCookie);
    std::optional<SessionRow> session;
    // The same session rules as authenticate: empty or over-256-character tokens are never looked
    // up.
    if (token && !token->empty() && token->size() <= 256)
      session = store_.find_session(security::sha256_hex(*token), now());
    if (!session || session->user.status != "active") {
      admission.close_code = 4401;
      admission.close_reason = "unauthorized";
      return admission;
    }
    // Browsers send Origin: a page of another origin may not use the cookie here.
    if (auto origin = request.header("origin")) {
      auto host = request.header("host").value_or("");
      // The Origin must be the Host header under http or https; requests without Origin skip this
      // check.
      if (*origin != std::string("http://") + host && *origin != std::string("https://") + host) {
        admission.close_code = 4403;
        admission.close_reason = "origin_not_allowed";
        return admission;
      }
    }
    std::string tenant_id = to_lower_ascii(trim(request.query_param("tenantId").value_or("")));
    std::optional<MembershipRow> membership;
    // The tenant comes from the tenantId query parameter; a session bound to a tenant may only
    // join that tenant.
    if (security::is_uuid(tenant_id) && (!session->tenant_id || *session->tenant_id == tenant_id))
      membership = store_.active_membership(tenant_id, session->user_id);
    if (!membership) {
      admission.close_code = 4403;
      admission.close_reason = "forbidden";
      return admission;
    }
    admission.accepted = true;
    admission.tenant_id = tenant_id;
    admission.user_id = session->user_id;
    admission.session_id = session->id;
    // The membership's permissions are copied into the admission.
    admission.permissions = membership->permissions;
  } catch (const std::exception& error) {
    std::cerr << "n6-clinic-service: realtime admission failed: " << error.what() << std::endl;
    // accepted is reset so a failure part-way through cannot leave an admitted result.
    admission.accepted = false;
    admission.close_code = 1011;
    admission.close_reason = "internal_error";
  }
  return admission;
}

std::size_t App::publish_update(const std::string& tenant_id, const std::string& resource_type,
                                const std::string& required_permission,
                                const std::optional<std::string>& resource_id,
                                const std::optional<std::int64_t>& version,
                                const std::optional<std::string>& only_user) {
  const TimeMs now_ms = now();
  // messageId is a time-ordered UUID from the same timestamp as occurredAt.
  Json message = {{"kind", "update"},
                  {"messageId", security::uuid_v7(now_ms)},
                  {"occurredAt", iso_time(now_ms)},
                  {"tenantId", tenant_id},
                  {"resourceType", resource_type},
                  {"requiredPermission", required_permission}};
  if (resource_id) message["resourceId"] = *resource_id;
  if (version) message["version"] = *version;
  // Returns the hub's count for this publish; only_user, when set, limits delivery to that user.
  return hub_.publish(tenant_id, message, required_permission, only_user);
}

std::int64_t App::publish_tenant_configuration(const std::string& tenant_id, const Json& overrides,
                                               const std::optional<std::string>& by) {
  // The store assigns the new version first, and the broadcast carries that number.
  auto version = store_.publish_tenant_overrides(tenant_id, overrides, by, now());
  publish_update(tenant_id, "configuration", "configuration:read", std::nullopt, version);
  return version;
}

std::string App::notify(const std::string& tenant_id, const std::string& type, const std::string& subject_en,
                        const std::string& subject_ar, const Json& payload,
                        const std::vector<std::string>& required_permissions) {
  std::vector<std::string> audience = required_permissions;
  // With no permissions given, the audience defaults to notifications:read.
  if (audience.empty()) audience.push_back("notifications:read");
  const TimeMs now_ms = now();
  auto [id, recipients] =
      store_.create_notification(tenant_id, type, subject_en, subject_ar, payload, audience, now_ms);
  Json message = {{"kind", "notification"},
                  {"messageId", security::uuid_v7(now_ms)},
                  {"occurredAt", iso_time(now_ms)},
                  {"tenantId", tenant_id},
                  {"notificationId", id},
                  {"notificationType", type},
                  {"requiredPermission", audience.front()}};
  // Each recipient the store selected receives its own publish, filtered by the first permission
  // of the audience.
  for (const auto& user_id : recipients) hub_.publish(tenant_id, message, audience.front(), user_id);
  return id;
}

std::string App::code_hash(const std::string& code) const {
  // A keyed hash rather than a salted one, so the same code always gives the same hash and can be
  // looked up directly.
  return security::hmac_sha256_hex(secret_, code);
}

std::string App::issue_sign_in_code(const std::string& membership_id) {
  // Draws up to 20 codes, retrying only when the store reports a constraint violation; other
  // database errors propagate at once.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::string code = security::random_digits(8);
    try {
      store_.replace_sign_in_code(membership_id, code_hash(code), now());
      return code;
    } catch (const db::DbError& error) {
      if (!error.is_constraint()) throw;  // collided with another active code: draw again
    }
  }
  // Reached only after 20 constraint collisions in a row.
  throw std::runtime_error("could not draw a unique sign-in code");
}

std::string App::create_invitation(const std::string& tenant_id, const std::string& email,
                                   const std::string& name, const std::string& role_slug) {
  // The raw token is returned to the caller and only its SHA-256 is stored, the same hashing
  // accept_invitation applies to a presented token.
  std::string token = security::random_token(32);
  const TimeMs now_ms = now();
  // The email is trimmed and lower-cased like sign-in account keys; expiry is now plus the
  // configured seconds in milliseconds.
  store_.create_invitation(tenant_id, to_lower_ascii(trim(email)), name, role_slug,
                           security::sha256_hex(token), now_ms,
                           now_ms + options_.invitation_ttl_seconds * 1000);
  return token;
}

}  // namespace n6::service
