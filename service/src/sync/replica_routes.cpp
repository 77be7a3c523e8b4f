// The dental replica's calls: POST /tenant/sync/dental/bootstrap, POST /tenant/sync/dental/pull
// (versions 1 and 2) and GET /tenant/sync/dental/status, all through one patient-scope filter.
#include <algorithm>
#include <map>

#include "http/params.hpp"
#include "http/request_context.hpp"
#include "sync/dental_changes.hpp"
#include "sync/device_access.hpp"
#include "sync/patient_scope.hpp"
#include "sync/replica_cursor.hpp"
#include "sync/replica_entities.hpp"
#include "sync/replica_repository.hpp"
#include "sync/sync_area.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

namespace {

constexpr std::int64_t kMaxBootstrapLimit = 200;
constexpr std::int64_t kDefaultBootstrapLimit = 100;
constexpr std::int64_t kMaxPullLimit = 500;
constexpr std::int64_t kDefaultPullLimit = 200;
constexpr std::size_t kMaxPullCursorLength = 65536;
constexpr std::size_t kMaxBootstrapCursorLength = 256;
// Stored entities read at a time while a page is filled through the patient-scope filter.
constexpr std::int64_t kScanBatch = 200;

std::optional<std::string> optional_text(const Json& body, const std::string& name, std::size_t max_length,
                                         std::vector<FieldError>& errors) {
  auto value = params::text(body, name, errors);
  if (value && value->size() > max_length) {
    errors.push_back(
        {name, "too_big", name + " must be at most " + std::to_string(max_length) + " characters"});
    return std::nullopt;
  }
  return value;
}

std::int64_t integer_in(const Json& body, const std::string& name, std::int64_t low, std::int64_t high,
                        std::int64_t fallback, std::vector<FieldError>& errors) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return fallback;
  if (it->is_number_integer()) {
    auto value = it->get<std::int64_t>();
    if (value >= low && value <= high && !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX))
      return value;
  }
  errors.push_back(
      {name, "invalid_value",
       name + " must be an integer from " + std::to_string(low) + " to " + std::to_string(high)});
  return fallback;
}

Json event_id_json(const std::optional<std::int64_t>& event_id) {
  return event_id ? Json(std::to_string(*event_id)) : Json(nullptr);
}

Json row_of(const EntityRow& e) {
  return replica_row(e.entity_type, e.entity_id, e.document, e.created_at, e.updated_at);
}

// --- Bootstrap -----------------------------------------------------------------------------

Reply bootstrap(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const Json& body = ctx.json_object();
  const std::string device_id = required_uuid(body, "deviceId");
  std::vector<FieldError> errors;
  const ReplicaType* type = nullptr;
  if (auto entity = params::text(body, "entity", errors)) type = find_replica_type(*entity);
  if (!type)
    errors.push_back({"entity", "invalid_value", "entity must be a dental replica or file entity type"});
  auto cursor = optional_text(body, "cursor", kMaxBootstrapCursorLength, errors);
  const auto limit = integer_in(body, "limit", 1, kMaxBootstrapLimit, kDefaultBootstrapLimit, errors);
  params::throw_if_any(errors);
  usable_device(service, scope, device_id);

  ReplicaRepository repo(service.db());
  // Read before the rows: every change up to this event is in the rows that follow.
  const auto latest = repo.latest_event_id(scope);
  const auto filter = PatientFilter::for_user(repo, scope);
  const std::string entity_type(type->entity_type);
  Json rows = Json::array();
  std::string after = cursor.value_or("");
  bool done = false;
  while (static_cast<std::int64_t>(rows.size()) < limit) {
    auto batch = repo.live_entities(scope, entity_type, after, kScanBatch);
    std::size_t used = 0;
    for (; used < batch.size() && static_cast<std::int64_t>(rows.size()) < limit; ++used) {
      after = batch[used].entity_id;
      if (filter.visible(*type, batch[used])) rows.push_back(row_of(batch[used]));
    }
    if (used == batch.size() && static_cast<std::int64_t>(batch.size()) < kScanBatch) {
      done = true;
      break;
    }
  }
  return ok({{"entity", entity_type},
             {"rows", std::move(rows)},
             {"nextCursor", done ? Json(nullptr) : Json(after)},
             {"done", done},
             {"latestEventId", event_id_json(latest)}});
}

// --- Pull ----------------------------------------------------------------------------------

struct PullRequest {
  std::string device_id;
  std::optional<std::string> cursor;
  std::int64_t limit = kDefaultPullLimit;
  int protocol = 1;
};

PullRequest read_pull(const Json& body) {
  PullRequest pull;
  pull.device_id = required_uuid(body, "deviceId");
  std::vector<FieldError> errors;
  pull.cursor = optional_text(body, "cursor", kMaxPullCursorLength, errors);
  pull.limit = integer_in(body, "limit", 1, kMaxPullLimit, kDefaultPullLimit, errors);
  pull.protocol = static_cast<int>(integer_in(body, "protocol", 1, 2, 1, errors));
  params::throw_if_any(errors);
  return pull;
}

// Whether the log no longer holds everything after `position`: a cursor that is no cursor,
// one past the log's end (another database), or one whose next event is older than the
// retention window. A cursor with nothing after it stays current however old it is.
bool cursor_expired(ServiceContext& service, ReplicaRepository& repo, const TenantScope& scope,
                    const std::optional<std::int64_t>& position, const std::optional<std::int64_t>& latest) {
  if (!position || *position > latest.value_or(0)) return true;
  auto next_recorded = repo.first_event_time_after(scope, *position);
  const TimeMs retention_ms = service.options().dental_cursor_retention_seconds * 1000;
  return next_recorded && *next_recorded < service.now() - retention_ms;
}

// The page's changes: the last event of each entity, in event order, with the entity's current
// row (or a deletion), for the replica's types (file types in version 2 only) that the filter
// lets through. An entity that the filter hides since one of the page's events moved it off a
// patient the caller sees becomes a deletion, so a replica never keeps it; an entity moved
// between patients the caller never saw is not mentioned at all. A move recorded before the
// events kept the patient it came from is taken as one off a patient the caller saw.
Json page_changes(ReplicaRepository& repo, const TenantScope& scope, const PatientFilter& filter,
                  const std::vector<ChangeEvent>& events, int protocol) {
  struct Latest {
    const ChangeEvent* event = nullptr;
    // The operations (other than the creation) that moved the entity off a patient the caller
    // sees.
    std::vector<std::string> moves_off_seen;
  };
  std::map<std::pair<std::string, std::string>, Latest> last;
  for (const auto& event : events) {
    const ReplicaType* type = find_replica_type(event.entity_type);
    if (!type || (type->file && protocol < 2)) continue;
    auto& entry = last[{event.entity_type, event.entity_id}];
    entry.event = &event;
    if (event.moved_from_patient) {
      if (filter.sees_patient(*event.moved_from_patient)) entry.moves_off_seen.push_back(event.operation_id);
      continue;
    }
    for (const auto& field : event.changed_fields)
      if (std::find(type->patient_fields.begin(), type->patient_fields.end(), field) !=
          type->patient_fields.end())
        entry.moves_off_seen.push_back(event.operation_id);
  }
  std::vector<Latest> ordered;
  for (const auto& [key, entry] : last) ordered.push_back(entry);
  std::sort(ordered.begin(), ordered.end(),
            [](const Latest& a, const Latest& b) { return a.event->event_id < b.event->event_id; });
  Json changes = Json::array();
  for (const auto& [event, moves_off_seen] : ordered) {
    auto stored = repo.entity(scope, event->entity_type, event->entity_id);
    if (!stored) continue;
    const bool moved_off_seen = std::any_of(
        moves_off_seen.begin(), moves_off_seen.end(),
        [&](const std::string& operation) { return operation != stored->created_by_operation_id; });
    const bool visible = filter.visible(*find_replica_type(event->entity_type), *stored);
    if (!visible && !moved_off_seen) continue;
    const bool deleted = !visible || stored->deleted_at.has_value();
    changes.push_back({{"id", std::to_string(event->event_id)},
                       {"entityType", event->entity_type},
                       {"entityId", event->entity_id},
                       {"op", deleted ? "delete" : "upsert"},
                       {"payload", deleted ? Json(nullptr) : row_of(*stored)},
                       {"createdAt", iso_time(event->created_at)}});
  }
  return changes;
}

Reply pull(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const auto request = read_pull(ctx.json_object());
  usable_device(service, scope, request.device_id);
  ReplicaRepository repo(service.db());
  const auto latest = repo.latest_event_id(scope);
  const auto position =
      request.cursor ? parse_replica_cursor(*request.cursor) : std::optional<std::int64_t>(0);
  if (cursor_expired(service, repo, scope, position, latest)) {
    if (request.protocol < 2)
      throw ApiError(410, "DENTAL_SYNC_CURSOR_EXPIRED",
                     "The dental sync cursor has expired; the replica must be rebuilt");
    return ok({{"protocol", 2},
               {"changes", Json::array()},
               {"nextCursor", nullptr},
               {"done", true},
               {"latestEventId", event_id_json(latest)},
               {"cursorExpired", true}});
  }

  auto events = Repository(service.db()).changes_after(scope, *position, request.limit + 1);
  const bool more = static_cast<std::int64_t>(events.size()) > request.limit;
  if (more) events.resize(static_cast<std::size_t>(request.limit));
  const std::int64_t next = events.empty() ? *position : events.back().event_id;
  const auto filter = PatientFilter::for_user(repo, scope);
  Json body = {
      {"changes", page_changes(repo, scope, filter, events, request.protocol)},
      {"nextCursor", format_replica_cursor(next, request.protocol)},
      {"done", !more},
      // Events committed since the head was read may be on the page already.
      {"latestEventId",
       event_id_json(latest || next > 0 ? std::optional(std::max(latest.value_or(0), next)) : std::nullopt)}};
  if (request.protocol >= 2) {
    body["protocol"] = 2;
    body["cursorExpired"] = false;
  }
  Repository(service.db()).touch_device(scope, request.device_id, service.now(), true);
  return ok(std::move(body));
}

// --- Status --------------------------------------------------------------------------------

Reply status(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  ReplicaRepository repo(service.db());
  // Read before the counts and before any bootstrap page: pulling from this cursor returns
  // every change committed after it, including those made while the client bootstraps.
  const auto latest = repo.latest_event_id(scope);
  const auto filter = PatientFilter::for_user(repo, scope);
  const auto live = repo.live_counts(scope);
  Json counts = Json::object();
  for (const auto& type : replica_types()) {
    const std::string entity_type(type.entity_type);
    if (filter.scope_name() != "own" || (!type.is_patient && type.patient_fields.empty())) {
      auto it = live.find(entity_type);
      counts[entity_type] = it == live.end() ? 0 : it->second;
      continue;
    }
    std::int64_t count = 0;
    std::string after;
    for (;;) {
      auto batch = repo.live_entities(scope, entity_type, after, kScanBatch);
      for (const auto& e : batch)
        if (filter.visible(type, e)) ++count;
      if (static_cast<std::int64_t>(batch.size()) < kScanBatch) break;
      after = batch.back().entity_id;
    }
    counts[entity_type] = count;
  }
  return ok({{"latestEventId", event_id_json(latest)},
             {"entityCounts", std::move(counts)},
             {"patientScope", filter.scope_name()},
             {"syncCursor", format_replica_cursor(latest.value_or(0), 2)}});
}

}  // namespace

void register_replica_routes(Router& router, ServiceContext& context) {
  router.add("POST", "/tenant/sync/dental/bootstrap", Access::Tenant, kReplicaReadPermission,
             with(context, bootstrap));
  router.add("POST", "/tenant/sync/dental/pull", Access::Tenant, kReplicaReadPermission, with(context, pull));
  router.add("GET", "/tenant/sync/dental/status", Access::Tenant, kReplicaReadPermission,
             with(context, status));
}

}  // namespace n6::service::sync
