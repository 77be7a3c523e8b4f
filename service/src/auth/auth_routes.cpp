// POST /auth/login, POST /auth/logout, GET /auth/session, POST /auth/accept-invitation (and,
// through session_routes, the user's sign-in history and session revocation).
#include <algorithm>

#include "auth/auth_area.hpp"
#include "auth/auth_repository.hpp"
#include "auth/session_routes.hpp"
#include "auth/sign_in_throttle.hpp"
#include "common/security.hpp"
#include "configuration/config_keys.hpp"
#include "configuration/configuration_repository.hpp"
#include "http/cookies.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "realtime/publisher.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::auth {

namespace {

// Holds the per-area state the handlers share; it is owned by the shared_ptr that register_routes
// returns, and the routes hold a reference to it.
struct Area {
  explicit Area(ServiceContext& s)
      : service(s),
        throttle(s.options()),
        // Unknown accounts are checked against this hash too, so timing does not tell them apart.
        dummy_password_hash(security::hash_password(security::random_token(16), s.options().argon2)) {}
  ServiceContext& service;
  SignInThrottle throttle;
  std::string dummy_password_hash;
};

// Checks byte by byte for exactly eight ASCII digits, so "1234567" or a code with a space fails.
bool is_eight_digits(const std::string& text) {
  return text.size() == 8 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The throttle's wait value is passed through unchanged as the Retry-After header.
ApiError rate_limited(std::int64_t retry_after, const char* message) {
  ApiError error(429, "RATE_LIMITED", message);
  error.headers.emplace_back("Retry-After", std::to_string(retry_after));
  return error;
}

// Carries the outcome of either sign-in path into the shared session-creation step.
struct SignedIn {
  std::string user_id;
  std::optional<std::string> email;
  std::optional<std::string> tenant_id;
  std::string kind;
  TimeMs expires_at = 0;
};

// Employee sessions end after the tenant's configured absolute lifetime.
TimeMs employee_expiry(ServiceContext& service, const std::string& tenant_id, TimeMs now) {
  // The tenant comes from the stored code, not from the request.
  const auto scope = TrustedScope::of(tenant_id);
  // A missing tenant resolves against an empty business template name, still with the published
  // overrides of that scope.
  auto tenant = tenancy::Repository(service.db()).tenant(scope);
  Json values =
      config::resolve(tenant ? tenant->business_template : "",
                      configuration::Repository(service.db()).published(scope).overrides, Json::object());
  // The resolved lifetime is in seconds and is converted to milliseconds here.
  return now + config::employee_ttl_seconds(values["session.employeeAbsoluteTtlSeconds"]) * 1000;
}

// Validation runs in two rounds: type errors from params first, then length and mode rules. Code
// mode is chosen when activationCode is present and not null; then the password must be empty and
// the email is optional. Otherwise a non-blank email and a password of 12 to 256 characters are
// required.
Reply login(Area& area, RequestContext& ctx) {
  auto& service = area.service;
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto email = params::text(body, "email", errors);
  auto password_field = params::text(body, "password", errors);
  auto code = params::text(body, "activationCode", errors);
  params::throw_if_any(errors);
  const std::string password = password_field.value_or("");
  const bool with_code = body.contains("activationCode") && !body["activationCode"].is_null();

  if (email && utf8_length(*email) > 320)
    errors.push_back({"email", "too_big", "Email must be at most 320 characters"});
  if (utf8_length(password) > 256)
    errors.push_back({"password", "too_big", "Password must be at most 256 characters"});
  if (with_code) {
    if (!password.empty())
      errors.push_back({"password", "invalid", "Password must be empty when using an activation code"});
    if (!code || !is_eight_digits(*code))
      errors.push_back({"activationCode", "invalid_format", "Activation code must be 8 digits"});
  } else {
    if (!email || trim(*email).empty())
      errors.push_back({"email", "required", "Email is required for password login"});
    if (utf8_length(password) < 12)
      errors.push_back({"password", "too_small", "Password must be at least 12 characters"});
  }
  params::throw_if_any(errors);

  const TimeMs now_ms = service.now();
  const std::string address = ctx.request.remote_address;
  const std::optional<std::string> account = email && !trim(*email).empty()
                                                 ? std::optional<std::string>(to_lower_ascii(trim(*email)))
                                                 : std::nullopt;
  // The throttle is consulted before any lookup or hashing, and only calls through fail record a
  // failure; validation errors above never do.
  if (auto wait = area.throttle.refusal(account, address, with_code, now_ms))
    throw rate_limited(*wait, "Too many sign-in attempts. Please wait a minute and try again.");

  // Records the failure against both the account and the address, then returns the 401 error for
  // the caller to throw.
  auto fail = [&](const std::string& message) {
    area.throttle.failed(account, address, with_code, now_ms);
    return unauthorized(message);
  };

  Repository repo(service.db());
  SignedIn who;
  if (with_code) {
    const std::string hash = service.code_hash(*code);
    std::optional<CodeRow> found;
    if (account) {
      // With an e-mail, the code must be that account's; misses count against its codes.
      auto user = repo.find_user_by_email(*account);
      if (user) {
        who.email = user->email;
        auto codes = repo.active_codes_for_user(user->id);
        // The loop compares every code without stopping early; if two codes matched, the last one
        // would be used.
        for (const auto& row : codes)
          if (security::constant_time_equal(row.code_hash, hash)) found = row;
        // On a miss, each active code of the account receives a failure, so repeated wrong codes
        // given with that email push all of them toward locking.
        if (!found)
          for (const auto& row : codes) repo.record_code_failure(row.id, service.options().code_lock_after);
      }
    } else {
      found = repo.find_active_code(hash);
    }
    const bool waiting = found && found->membership_status == "pending_activation";
    // A code is accepted only for an active user whose membership is active or pending_activation;
    // any other status gives the same message as an unknown code.
    if (!found || (found->membership_status != "active" && !waiting) || found->user_status != "active")
      throw fail("Invalid sign-in code");
    // A pending membership is activated here; if the update changes no row, the sign-in fails the
    // same way as an invalid code.
    if (waiting && !repo.activate_pending_membership(found->membership_id))
      throw fail("Invalid sign-in code");
    // A successful code clears its failure count, so earlier misses do not carry toward a later
    // lock.
    if (found->failed_attempts > 0) repo.reset_code_failures(found->id);
    who.user_id = found->user_id;
    who.tenant_id = found->tenant_id;
    who.kind = "employee";
    who.expires_at = employee_expiry(service, found->tenant_id, now_ms);
  } else {
    // account is set here because validation required a non-blank email in password mode.
    auto user = repo.find_user_by_email(*account);
    const bool has_hash = user && user->password_hash && user->status == "active";
    // The dummy hash is verified when the user is missing, inactive or has no password, so each of
    // those cases still costs one verification.
    const bool ok =
        security::verify_password(has_hash ? *user->password_hash : area.dummy_password_hash, password);
    if (!ok || !has_hash) throw fail("Invalid email or password");
    who.user_id = user->id;
    who.email = user->email;
    // Password sessions report the user's first tenant in the reply but are stored without a
    // tenant (see create_session below).
    who.tenant_id = tenancy::Repository(service.db()).first_tenant_of(who.user_id);
    who.kind = "password";
    who.expires_at = now_ms + service.options().password_session_ttl_seconds * 1000;
  }
  // Success is reported to the throttle for both the account and the address.
  area.throttle.succeeded(account, address);

  // A fresh session at every sign-in; a session presented with the request is revoked.
  auto presented = cookies::read(ctx.request, cookies::kSession);
  std::optional<std::string> replaces;
  // Only the hash of the presented cookie is passed on, matching how session tokens are stored.
  if (presented && !presented->empty()) replaces = security::sha256_hex(*presented);
  // The session token and the CSRF token are independent random values; only their SHA-256 hashes
  // reach the database, and the raw values go to the client in cookies.
  const std::string token = security::random_token(32);
  const std::string csrf = security::random_token(32);
  repo.create_session(
      NewSession{security::uuid_v7(now_ms), security::sha256_hex(token), security::sha256_hex(csrf),
                 who.user_id, who.kind, who.kind == "employee" ? who.tenant_id : std::nullopt, now_ms,
                 who.expires_at, address},
      replaces);

  repo.record_sign_in(who.user_id, describe_user_agent(ctx.request.header("user-agent").value_or("")),
                      now_ms);

  Json result = {{"userId", who.user_id}, {"email", who.email ? Json(*who.email) : Json(nullptr)}};
  if (who.tenant_id) result["tenantId"] = *who.tenant_id;
  // The cookie lifetime comes from the same expiry: a password TTL of 3600 seconds gives
  // expires_at - now_ms = 3600000, and dividing by 1000 gives 3600.
  return Reply{200, result, false,
               cookies::session(token, csrf, (who.expires_at - now_ms) / 1000, service.options().tls)};
}

// Works with or without a session and always replies 204 with cleared cookies; a present session
// is revoked in the database and then closed through the publisher.
Reply logout(Area& area, RequestContext& ctx) {
  if (ctx.session) {
    Repository(area.service.db()).revoke_session(ctx.session->id, area.service.now());
    area.service.publisher().close_session(ctx.session->id, 4401, "signed_out");
  }
  return Reply{204, Json::object(), true, cookies::cleared(area.service.options().tls)};
}

// Registered with Access::Session, so ctx.session is set when this runs; hasPasswordIdentity
// reports only whether a password hash exists.
Reply current_session(Area&, RequestContext& ctx) {
  const auto& s = *ctx.session;
  return ok({{"userId", s.user.id},
             {"email", s.user.email ? Json(*s.user.email) : Json(nullptr)},
             {"displayName", s.user.display_name ? Json(*s.user.display_name) : Json(nullptr)},
             {"hasPasswordIdentity", s.user.password_hash.has_value()},
             {"sessionKind", s.kind},
             {"expiresAt", iso_time(s.expires_at)}});
}

// The token must be 1 to 512 characters and the password 12 to 256 characters; the throttle here
// keys only on the client address, since there is no account yet.
Reply accept_invitation(Area& area, RequestContext& ctx) {
  auto& service = area.service;
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto token = params::text(body, "token", errors);
  auto password = params::text(body, "password", errors);
  params::throw_if_any(errors);
  if (!token || token->empty() || utf8_length(*token) > 512)
    errors.push_back({"token", "invalid", "Token must be 1 to 512 characters"});
  if (!password || utf8_length(*password) < 12)
    errors.push_back({"password", "too_small", "Password must be at least 12 characters"});
  else if (utf8_length(*password) > 256)
    errors.push_back({"password", "too_big", "Password must be at most 256 characters"});
  params::throw_if_any(errors);

  const TimeMs now_ms = service.now();
  const std::string address = ctx.request.remote_address;
  if (auto wait = area.throttle.address_refusal(address, now_ms))
    throw rate_limited(*wait, "Too many attempts. Please wait a minute and try again.");
  Repository repo(service.db());
  // The invitation is looked up before any password is hashed: unknown tokens cost nothing.
  auto invitation = repo.find_open_invitation(security::sha256_hex(*token), now_ms);
  if (!invitation) {
    area.throttle.address_failed(address, now_ms);
    throw not_found("Invitation not found or expired");
  }
  std::optional<std::string> existing_user;
  std::string password_hash;
  // The account is found by the invitation's stored email, never by anything in the request body.
  if (auto user = repo.find_user_by_email(invitation->email)) {
    // An existing account joins with its own password; the invitation changes nothing else of it.
    if (!user->password_hash || !security::verify_password(*user->password_hash, *password)) {
      area.throttle.address_failed(address, now_ms);
      throw unauthorized("Invalid email or password");
    }
    existing_user = user->id;
  } else {
    // A new account's password is hashed only after the invitation has proved open.
    password_hash = security::hash_password(*password, service.options().argon2);
  }
  auto user_id = repo.accept_invitation(*invitation, existing_user, password_hash, now_ms);
  // A concurrent acceptance that claimed the invitation first gets the same not-found reply as an
  // unknown token.
  if (!user_id) throw not_found("Invitation not found or expired");
  return ok({{"userId", *user_id}, {"email", invitation->email}, {"tenantId", invitation->tenant_id}});
}

}  // namespace

// The routes capture the area by reference; the returned pointer keeps it and its throttle alive,
// so it must be held for as long as the router serves these routes.
std::shared_ptr<void> register_routes(Router& router, ServiceContext& context) {
  auto area = std::make_shared<Area>(context);
  auto& a = *area;
  router.add("POST", "/auth/login", Access::Public, "", with(a, login));
  router.add("POST", "/auth/logout", Access::OptionalSession, "", with(a, logout));
  router.add("POST", "/auth/accept-invitation", Access::Public, "", with(a, accept_invitation));
  router.add("GET", "/auth/session", Access::Session, "", with(a, current_session));
  register_session_routes(router, context);
  return area;
}

std::string issue_sign_in_code(ServiceContext& context, const std::string& membership_id) {
  Repository repo(context.db());
  // Tries up to 20 draws of eight random digits. Only a constraint failure retries; any other
  // database error propagates, and 20 collisions in a row end in runtime_error.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::string code = security::random_digits(8);
    try {
      repo.replace_sign_in_code(membership_id, context.code_hash(code), context.now());
      return code;
    } catch (const db::DbError& error) {
      if (!error.is_constraint()) throw;  // collided with another active code: draw again
    }
  }
  throw std::runtime_error("could not draw a unique sign-in code");
}

// The role slug is resolved within the scope's tenant, and the email is stored trimmed and
// lowercased so the login lookup can match it. The raw token is returned once, only its SHA-256
// hash is stored, and it expires invitation_ttl_seconds after now.
std::string create_invitation(ServiceContext& context, const TenantScope& scope, const std::string& email,
                              const std::string& name, const std::string& role_slug) {
  auto role = tenancy::Repository(context.db()).role_id(scope, role_slug);
  if (!role) throw std::runtime_error("unknown role " + role_slug);
  std::string token = security::random_token(32);
  const TimeMs now_ms = context.now();
  Repository(context.db())
      .create_invitation(scope, to_lower_ascii(trim(email)), name, *role, security::sha256_hex(token), now_ms,
                         now_ms + context.options().invitation_ttl_seconds * 1000);
  return token;
}

}  // namespace n6::service::auth
