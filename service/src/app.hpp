// The clinic service's application: the request pipeline (request ids, error
// envelope, session cookie, CSRF, tenant scoping, permissions), the route table
// and the handlers. Knows nothing of Beast: the server hands it plain records.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common.hpp"
#include "http_types.hpp"
#include "hub.hpp"
#include "rate_limit.hpp"
#include "router.hpp"
#include "security.hpp"
#include "store.hpp"

namespace n6::service {

struct ServiceOptions {
  std::filesystem::path db_path;
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t db_pool_size = 8;
  bool tls = false;  // cookies carry Secure
  security::Argon2Params argon2;
  // Sign-in protection.
  std::size_t account_failure_limit = 5;
  TimeMs account_failure_window_ms = 15 * 60 * 1000;
  std::size_t address_failure_limit = 20;
  TimeMs address_failure_window_ms = 15 * 60 * 1000;
  std::size_t code_address_limit = 10;  // code sign-in attempts per client address
  std::size_t code_global_limit = 100;  // code sign-in attempts overall
  TimeMs code_window_ms = 60 * 1000;
  std::int64_t code_lock_after = 5;  // failures against one code (sign-in with e-mail and code)
  std::int64_t password_session_ttl_seconds = 30LL * 24 * 3600;
  std::int64_t invitation_ttl_seconds = 7LL * 24 * 3600;
};

// What the pipeline knows about the current request.
struct RequestContext {
  explicit RequestContext(const HttpRequest& r) : request(r) {}
  const HttpRequest& request;
  std::map<std::string, std::string> params;
  std::string request_id;
  std::string correlation_id;
  std::optional<SessionRow> session;
  std::optional<std::string> session_token_hash;  // hash of the presented session cookie, valid or not
  std::optional<MembershipRow> membership;
  std::string tenant_id;
  std::optional<std::string> branch_id;

  bool has_permission(const std::string& permission) const;
  // The body as a JSON object (400 for malformed JSON or another type).
  const Json& json_object();

 private:
  std::optional<Json> body_;
};

class App {
 public:
  explicit App(ServiceOptions options);
  ~App();

  HttpResponse handle(const HttpRequest& request);
  // Authenticates a WebSocket request to /api/realtime (session cookie + tenantId).
  RealtimeAdmission admit_realtime(const HttpRequest& request);
  // The error envelope for a failure the server detects before the app sees a request
  // (oversized or malformed request, time-out).
  HttpResponse error_response(int status, const std::string& code, const std::string& message,
                              const HttpRequest* request = nullptr);

  Hub& hub() { return hub_; }
  Store& store() { return store_; }
  const ServiceOptions& options() const { return options_; }
  const Router& router() const { return router_; }

  // Clock (tests move it forward to expire sessions and rate-limit windows).
  TimeMs now() const;
  void advance_clock(TimeMs ms) { clock_offset_ms_ += ms; }

  void set_draining(bool draining) { draining_ = draining; }
  bool draining() const { return draining_; }

  // Module interface: publish a realtime `update`, create a notification.
  std::size_t publish_update(const std::string& tenant_id, const std::string& resource_type,
                             const std::string& required_permission,
                             const std::optional<std::string>& resource_id = std::nullopt,
                             const std::optional<std::int64_t>& version = std::nullopt,
                             const std::optional<std::string>& only_user = std::nullopt);
  // Publishes tenant-level overrides as the next configuration version and announces
  // the change to the tenant's connections.
  std::int64_t publish_tenant_configuration(const std::string& tenant_id, const Json& overrides,
                                            const std::optional<std::string>& by = std::nullopt);
  std::string notify(const std::string& tenant_id, const std::string& type, const std::string& subject_en,
                     const std::string& subject_ar, const Json& payload,
                     const std::vector<std::string>& required_permissions);

  // Sign-in codes: the keyed hash, and a fresh unique code for a membership.
  std::string code_hash(const std::string& code) const;
  std::string issue_sign_in_code(const std::string& membership_id);
  // Creates an invitation and returns its token.
  std::string create_invitation(const std::string& tenant_id, const std::string& email,
                                const std::string& name, const std::string& role_slug);

 private:
  void build_routes();
  void authenticate(RequestContext& ctx, const Route& route);
  void check_csrf(RequestContext& ctx);
  void scope_tenant(RequestContext& ctx, const Route& route);
  HttpResponse envelope(const ApiError& error, const std::string& request_id,
                        const std::string& correlation_id);
  std::vector<std::pair<std::string, std::string>> session_cookies(const std::string& token,
                                                                   const std::string& csrf,
                                                                   std::int64_t max_age) const;
  std::vector<std::pair<std::string, std::string>> clear_cookies() const;

  // Handlers.
  Reply health_live(RequestContext& ctx);
  Reply health_ready(RequestContext& ctx);
  Reply login(RequestContext& ctx);
  Reply logout(RequestContext& ctx);
  Reply current_session(RequestContext& ctx);
  Reply memberships(RequestContext& ctx);
  Reply accept_invitation(RequestContext& ctx);
  Reply permissions(RequestContext& ctx);
  Reply configuration(RequestContext& ctx);
  Reply branches(RequestContext& ctx);
  Reply context(RequestContext& ctx);
  Reply get_preferences(RequestContext& ctx);
  Reply put_preferences(RequestContext& ctx);
  Reply business_templates(RequestContext& ctx);
  Reply roles(RequestContext& ctx);
  Reply members(RequestContext& ctx);
  Reply notifications(RequestContext& ctx);
  Reply mark_notification_read(RequestContext& ctx);

  ServiceOptions options_;
  Store store_;
  std::vector<unsigned char> secret_;
  Hub hub_;
  Router router_;
  Router health_router_;
  std::atomic<TimeMs> clock_offset_ms_{0};
  std::atomic<bool> draining_{false};
  RateLimiter account_failures_;
  RateLimiter address_failures_;
  RateLimiter code_address_;
  RateLimiter code_global_;
  std::string dummy_password_hash_;
};

// Helpers shared with tests.
namespace http_util {
// Value of cookie `name` in the request's Cookie headers.
std::optional<std::string> cookie(const HttpRequest& request, const std::string& name);
// Parses offset/limit per the contract (400 on malformed values).
Page parse_page(const HttpRequest& request);
}  // namespace http_util

}  // namespace n6::service
