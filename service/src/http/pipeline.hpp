// The request pipeline: request ids, routing (API version, 404/405, OPTIONS), the session
// cookie, CSRF, the tenant scope, the route's permission, the handler, and the error envelope.
// Knows nothing of Beast: the server hands it plain records.
#pragma once

#include <string>

#include "common/service_context.hpp"
#include "http/http_types.hpp"
#include "http/request_context.hpp"
#include "http/router.hpp"

namespace n6::service {

class Pipeline {
 public:
  // `api` serves /api/v1/…, `health` serves /api/health….
  Pipeline(ServiceContext& context, const Router& api, const Router& health)
      : context_(context), api_(api), health_(health) {}

  HttpResponse handle(const HttpRequest& request) const;
  // Authenticates a WebSocket request to /api/realtime (session cookie + tenantId).
  RealtimeAdmission admit_realtime(const HttpRequest& request) const;
  // The error envelope for a failure found before a request reaches the pipeline (oversized or
  // malformed request, time-out); the connection closes after it.
  HttpResponse error_response(int status, const std::string& code, const std::string& message,
                              const HttpRequest* request = nullptr) const;

 private:
  void authenticate(RequestContext& ctx, const Route& route) const;
  void check_csrf(RequestContext& ctx) const;
  void scope_tenant(RequestContext& ctx) const;
  void check_permission(const RequestContext& ctx, const Route& route) const;
  HttpResponse envelope(const ApiError& error, const std::string& request_id,
                        const std::string& correlation_id) const;

  ServiceContext& context_;
  const Router& api_;
  const Router& health_;
};

}  // namespace n6::service
