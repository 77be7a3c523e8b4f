// GET /tenant/notifications, PATCH /tenant/notifications/read.
#include "common/security.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "notifications/notifications_area.hpp"
#include "notifications/notifications_repository.hpp"
#include "realtime/publisher.hpp"

namespace n6::service::notifications {

namespace {

// Counts unread items within this page only: a page whose items include 3 without readAt gives 3,
// whatever lies on other pages.
Reply list(ServiceContext& service, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  auto result = Repository(service.db()).list(ctx.scope(), page);
  Json body = params::list_body("notifications", result, page);
  std::int64_t unread = 0;
  for (const auto& item : result.items)
    if (item["readAt"].is_null()) ++unread;
  body["unreadOnPage"] = unread;
  return ok(body);
}

Reply mark_read(ServiceContext& service, RequestContext& ctx) {
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto recipient = params::text(body, "recipientId", errors);
  params::throw_if_any(errors);
  // Reaching here without a value, or with one that is not a UUID, gives the invalid_uuid field
  // error.
  if (!recipient || !security::is_uuid(*recipient))
    throw validation_error("recipientId must be a UUID",
                           {{"recipientId", "invalid_uuid", "Expected a UUID"}});
  // The lowercased id is both what is looked up and what is echoed back.
  const std::string id = to_lower_ascii(*recipient);
  // A recipient id of another user or tenant yields nothing and so a 404, just like one that does
  // not exist.
  auto read_at = Repository(service.db()).mark_read(ctx.scope(), id, service.now());
  if (!read_at) throw not_found("Notification not found");
  return ok({{"recipientId", id}, {"readAt", iso_time(*read_at)}});
}

}  // namespace

void register_routes(Router& router, ServiceContext& context) {
  router.add("GET", "/tenant/notifications", Access::Tenant, "notifications:read", with(context, list));
  router.add("PATCH", "/tenant/notifications/read", Access::Tenant, "notifications:read",
             with(context, mark_read));
}

std::string notify(ServiceContext& context, const TenantScope& scope, const std::string& type,
                   const std::string& subject_en, const std::string& subject_ar, const Json& payload,
                   const std::vector<std::string>& required_permissions) {
  // With no required permissions the audience becomes notifications:read, the same permission both
  // routes demand.
  std::vector<std::string> audience = required_permissions;
  if (audience.empty()) audience.push_back("notifications:read");
  // One timestamp serves the stored row, the message id and occurredAt, so they agree.
  const TimeMs now_ms = context.now();
  auto [id, recipients] =
      Repository(context.db()).create(scope, type, subject_en, subject_ar, payload, audience, now_ms);
  Json message = {{"kind", "notification"},
                  {"messageId", security::uuid_v7(now_ms)},
                  {"occurredAt", iso_time(now_ms)},
                  {"tenantId", scope.tenant_id()},
                  {"notificationId", id},
                  {"notificationType", type},
                  {"requiredPermission", audience.front()}};
  // Only recipients chosen by create are told, and each publish carries just the first required
  // permission, even when several were needed.
  for (const auto& user_id : recipients)
    context.publisher().publish(scope.tenant_id(), message, audience.front(), user_id);
  return id;
}

}  // namespace n6::service::notifications
