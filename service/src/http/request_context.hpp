// What the pipeline knows about the current request, handed to its handler.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "auth/auth_types.hpp"
#include "common/common.hpp"
#include "http/http_types.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service {

struct RequestContext {
  explicit RequestContext(const HttpRequest& r) : request(r) {}
  const HttpRequest& request;
  std::map<std::string, std::string> params;
  std::string request_id;
  std::string correlation_id;
  std::optional<SessionRow> session;
  std::optional<TenantScope> tenant;  // set on tenant routes

  // The verified tenant scope (tenant routes only).
  const TenantScope& scope() const;
  bool has_permission(const std::string& permission) const {
    return tenant && tenant->has_permission(permission);
  }
  // The body as a JSON object (400 for malformed JSON or another type).
  const Json& json_object();

 private:
  std::optional<Json> body_;
};

}  // namespace n6::service
