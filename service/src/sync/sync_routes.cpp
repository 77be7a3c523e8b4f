// POST /tenant/sync/device, /tenant/sync/lease, /tenant/sync/v2/push, /tenant/sync/push and
// /tenant/offline/telemetry. A dental push that accepted an operation announces the change on
// the tenant's realtime channel.
#include <algorithm>
#include <set>

#include "common/security.hpp"
#include "configuration/configuration_repository.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "sync/dental_changes.hpp"
#include "sync/device_access.hpp"
#include "sync/push_processor.hpp"
#include "sync/push_validation.hpp"
#include "sync/sync_area.hpp"
#include "sync/sync_repository.hpp"
#include "sync/telemetry.hpp"

namespace n6::service::sync {

namespace {

// A lease is renewed by the client when it has less than a day left.
constexpr TimeMs kLeaseLifetime = 7LL * 24 * 3600 * 1000;
// No rule set is published by this service yet: every lease carries version 1.
constexpr std::int64_t kRulesetVersion = 1;
// Checked with utf8_length, so the limit counts characters and not bytes; the message in
// register_device spells out 128 and has to change with this value.
constexpr std::size_t kMaxLabelLength = 128;

// Gathers every field error before throwing once, so a client sees all its mistakes in one reply
// and nothing is written when any field is wrong.
Reply register_device(ServiceContext& service, RequestContext& ctx) {
  const Json& body = ctx.json_object();
  std::vector<FieldError> errors;
  auto label = params::text(body, "label", errors);
  if (label && utf8_length(*label) > kMaxLabelLength)
    errors.push_back({"label", "too_big", "label must be at most 128 characters"});
  // Stays empty when the body names no device, so the repository picks a fresh id; a named id is
  // lowered so two letter cases of one UUID name the same device.
  std::optional<std::string> device_id;
  if (auto id = params::text(body, "deviceId", errors)) {
    if (security::is_uuid(*id))
      device_id = to_lower_ascii(*id);
    else
      errors.push_back({"deviceId", "invalid_uuid", "Expected a UUID"});
  }
  std::optional<std::int64_t> pending;
  // A null count is treated like an absent one and leaves pending empty.
  if (auto it = body.find("pendingOperationCount"); it != body.end() && !it->is_null()) {
    // Accepts only integers that fit a signed 64-bit value and are not negative: 2^63 arrives as
    // unsigned and is refused rather than wrapping below zero, -1 is refused, and fractional
    // numbers such as 3.5 pass neither test.
    const bool fits = (it->is_number_unsigned() && it->get<std::uint64_t>() <= INT64_MAX) ||
                      (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    if (fits)
      pending = it->get<std::int64_t>();
    else
      errors.push_back(
          {"pendingOperationCount", "invalid_type", "pendingOperationCount must be an integer of 0 or more"});
  }
  params::throw_if_any(errors);

  auto registration =
      Repository(service.db()).register_device(ctx.scope(), device_id, label, pending, service.now());
  // A revoked registration means the scope user's own device is revoked and nothing was changed,
  // so the caller gets an error instead of an id.
  if (registration.revoked) throw device_revoked();
  return ok({{"deviceId", registration.device.device_id},
             {"registeredAt", iso_time(registration.device.registered_at)}});
}

Reply issue_lease(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const std::string device_id = required_uuid(ctx.json_object(), "deviceId");
  // Runs before any write, so a device that usable_device refuses leaves no trace of the request.
  usable_device(service, scope, device_id);
  const TimeMs now = service.now();
  Repository repo(service.db());
  // False marks the device as seen without counting this as a sync; the pushes pass true.
  repo.touch_device(scope, device_id, now, false);
  auto published = configuration::Repository(service.db()).published(scope).version_number;
  // A tenant whose published version is 0 or below still gets config version 1, while 4 stays 4.
  auto lease = repo.issue_lease(scope, device_id, std::max<std::int64_t>(published, 1), kRulesetVersion, now,
                                kLeaseLifetime);
  // revokedAt is always null here because the lease was just issued.
  return ok({{"lease",
              {{"policyLeaseId", lease.id},
               {"tenantId", scope.tenant_id()},
               {"deviceId", lease.device_id},
               {"configVersion", lease.config_version},
               {"rulesetVersion", lease.ruleset_version},
               {"issuedAt", iso_time(lease.issued_at)},
               {"expiresAt", iso_time(lease.expires_at)},
               {"revokedAt", nullptr}}}});
}

// One error covers an unknown, foreign, expired or revoked lease alike, so the reply does not say
// which check failed.
ApiError lease_invalid() {
  return ApiError(403, "LEASE_INVALID",
                  "The policy lease is unknown, expired or revoked: take a new lease and push again");
}

// Every policy lease the operations name must be one this service issued to the pushing device
// in this tenant, neither expired nor revoked; otherwise the whole batch is refused (403
// LEASE_INVALID) and nothing of it is applied. An envelope without a readable lease id is left to
// the operation's own format check.
void require_current_leases(ServiceContext& service, const TenantScope& scope, const std::string& device_id,
                            const Json& operations) {
  // The set drops repeats after lowering, so three operations naming one lease in different letter
  // cases cost a single lookup.
  std::set<std::string> named;
  for (const auto& operation : operations) {
    if (!operation.is_object()) continue;
    auto envelope = operation.find("envelope");
    if (envelope == operation.end() || !envelope->is_object()) continue;
    auto id = envelope->find("policyLeaseId");
    // An id that is missing, not a string or not a UUID is skipped here, and the operation's own
    // format check deals with it.
    if (id != envelope->end() && id->is_string() && security::is_uuid(id->get<std::string>()))
      named.insert(to_lower_ascii(id->get<std::string>()));
  }
  Repository repo(service.db());
  const TimeMs now = service.now();
  for (const auto& id : named) {
    auto lease = repo.lease(scope, id);
    // A lease is looked up only in the scope's tenant; it must belong to the pushing device, and
    // one whose expiry equals now already counts as expired.
    if (!lease || lease->device_id != device_id || lease->revoked_at || lease->expires_at <= now)
      throw lease_invalid();
  }
}

struct PushRequest {
  std::string device_id;
  // Points into the request body, so it is only valid while ctx keeps that body.
  const Json* operations = nullptr;
};

// A batch: an object with deviceId and at most 500 operations (400 otherwise); the device must
// be the caller's and not revoked, and the leases it names current (403).
PushRequest read_push(ServiceContext& service, RequestContext& ctx, bool dental) {
  const Json& body = ctx.json_object();
  PushRequest push;
  push.device_id = required_uuid(body, "deviceId");
  auto operations = body.find("operations");
  if (operations == body.end() || !operations->is_array())
    throw validation_error("operations must be a list", {{"operations", "invalid_type", "Expected a list"}});
  if (operations->size() > kMaxOperationsPerPush)
    throw validation_error("A push holds at most 500 operations",
                           {{"operations", "too_big", "At most 500 operations"}});
  push.operations = &*operations;
  // rollbackDrain is only type-checked here, and only on the dental route; null counts as absent.
  if (dental) {
    auto drain = body.find("rollbackDrain");
    if (drain != body.end() && !drain->is_null() && !drain->is_boolean())
      throw validation_error("rollbackDrain must be a boolean",
                             {{"rollbackDrain", "invalid_type", "Expected a boolean"}});
  }
  // Body format errors (400) are found before the device and lease checks (403), and no operation
  // is processed until all of these pass.
  usable_device(service, ctx.scope(), push.device_id);
  require_current_leases(service, ctx.scope(), push.device_id, *push.operations);
  return push;
}

Reply push_dental(ServiceContext& service, RequestContext& ctx) {
  auto push = read_push(service, ctx, true);
  auto results = process_push(service, ctx.scope(), push.device_id, *push.operations, Channel::Dental);
  const TimeMs now = service.now();
  // The device is touched only after process_push returns, so a batch that throws does not update
  // the device's last sync.
  Repository(service.db()).touch_device(ctx.scope(), push.device_id, now, true);
  Json list = Json::array();
  for (const auto& result : results) list.push_back(dental_result_json(result));
  // Only a batch with at least one accepted operation announces changes; a batch that is entirely
  // conflicted or rejected sends nothing.
  if (std::any_of(results.begin(), results.end(), [](const auto& r) { return r.outcome == "accepted"; }))
    announce_dental_changes(service, ctx.scope());
  // serverTime is the same instant recorded as the device's last sync.
  Json body = {{"protocol", 2}, {"results", std::move(list)}, {"serverTime", iso_time(now)}};
  body.update(outcome_counts(results, true));
  return ok(std::move(body));
}

// The commercial reply differs from the dental one: it has no protocol or serverTime, it makes no
// realtime announcement, and outcome_counts is given false.
Reply push_commercial(ServiceContext& service, RequestContext& ctx) {
  auto push = read_push(service, ctx, false);
  auto results = process_push(service, ctx.scope(), push.device_id, *push.operations, Channel::Commercial);
  Repository(service.db()).touch_device(ctx.scope(), push.device_id, service.now(), true);
  Json list = Json::array();
  for (const auto& result : results) list.push_back(commercial_result_json(result));
  Json body = {{"results", std::move(list)}};
  body.update(outcome_counts(results, false));
  return ok(std::move(body));
}

Reply offline_telemetry(ServiceContext& service, RequestContext& ctx) {
  auto report = read_telemetry(ctx.json_object());
  const TimeMs now = service.now();
  if (!Repository(service.db())
           .record_telemetry(ctx.scope(), report, now, kTelemetryReportsPerWindow, kTelemetryWindow)) {
    ApiError error(429, "RATE_LIMITED", "Too many offline telemetry reports: send them later");
    // Retry-After is the whole window in seconds, truncated (60000 ms gives "60"), not the time
    // left in the running window.
    error.headers.emplace_back("Retry-After", std::to_string(kTelemetryWindow / 1000));
    throw error;
  }
  // The counts are those the report carried, read back from the parsed report.
  return ok({{"receivedAt", iso_time(now)},
             {"counters", report.counters.size()},
             {"gauges", report.gauges.size()}});
}

}  // namespace

void register_routes(Router& router, ServiceContext& context) {
  router.add("POST", "/tenant/sync/device", Access::Tenant, "", with(context, register_device));
  router.add("POST", "/tenant/sync/lease", Access::Tenant, "", with(context, issue_lease));
  router.add("POST", "/tenant/sync/v2/push", Access::Tenant, "", with(context, push_dental));
  router.add("POST", "/tenant/sync/push", Access::Tenant, "", with(context, push_commercial));
  router.add("POST", "/tenant/offline/telemetry", Access::Tenant, "", with(context, offline_telemetry));
  // The replica routes are added after these five, on the same router.
  register_replica_routes(router, context);
}

}  // namespace n6::service::sync
