#include "sync/entity_effects.hpp"

#include <algorithm>

#include "common/security.hpp"
#include "sync/entity_removal.hpp"
#include "sync/entity_store.hpp"
#include "sync/field_merge.hpp"
#include "sync/patient_scope.hpp"
#include "sync/push_scope.hpp"

namespace n6::service::sync {

namespace {

class Effects {
 public:
  Effects(Repository& repo, const TenantScope& scope, const EffectInput& in)
      : repo_(repo), scope_(scope), in_(in), access_(repo, scope) {}

  OperationResult run() {
    if (const auto* store = find_entity_store(in_.kind.entity_type)) return stored(*store);
    switch (in_.kind.effect) {
      case Effect::Create:
        return create(in_.target.body);
      case Effect::Upsert:
        return upsert(in_.target.body);
      case Effect::Update:
        return update(in_.target.body);
      case Effect::SetStatus:
        return update(Json{{"status", in_.kind.status}});
      case Effect::Delete:
        return remove();
      case Effect::Movement:
        return movement();
    }
    return not_found(in_.target.entity_id);
  }

 private:
  std::string type() const { return std::string(in_.kind.entity_type); }

  OperationResult accepted(const std::string& entity_id) const {
    OperationResult r;
    r.outcome = "accepted";
    r.entity_id = entity_id;
    return r;
  }

  OperationResult rejected(const std::string& code, const std::string& reason,
                           const std::string& entity_id) const {
    OperationResult r;
    r.outcome = "rejected";
    r.code = code;
    r.reason = reason;
    if (!entity_id.empty()) r.entity_id = entity_id;
    return r;
  }

  OperationResult not_found(const std::string& entity_id) const {
    OperationResult r;
    r.outcome = "rejected";
    r.code = "ENTITY_NOT_FOUND";
    r.reason = "The " + type() + " is not known to the service";
    if (!entity_id.empty()) r.entity_id = entity_id;
    return r;
  }

  std::string add_conflict(const std::string& category, const std::string& status,
                           const std::string& entity_type, const std::string& entity_id,
                           const std::optional<std::string>& field, const Json& server_value,
                           const Json& client_value, const std::optional<std::string>& server_clock) {
    ConflictRow c;
    c.conflict_id = security::uuid_v7(in_.now);
    c.operation_id = in_.operation_id;
    c.category = category;
    c.status = status;
    c.entity_type = entity_type;
    c.entity_id = entity_id;
    c.field = field;
    c.server_value = server_value;
    c.client_value = client_value;
    c.server_clock = server_clock;
    c.client_clock = format_hlc(in_.stamp);
    c.created_at = in_.now;
    repo_.add_conflict(scope_, c);
    return c.conflict_id;
  }

  // An operation that cannot apply as a whole: one open conflict that a person resolves.
  OperationResult conflicted(const std::string& state, const std::string& code, const std::string& reason,
                             const std::string& entity_type, const std::string& entity_id,
                             const Json& server_value, const Json& client_value) {
    OperationResult r;
    r.outcome = "conflicted";
    r.code = code;
    r.reason = reason;
    r.entity_id = entity_id;
    r.conflict_state = state;
    r.conflict_id = add_conflict(state, "open", entity_type, entity_id, std::nullopt, server_value,
                                 client_value, std::nullopt);
    return r;
  }

  OperationResult deleted(const EntityRow& row, const Json& changes) {
    return conflicted("precondition_failed", "ENTITY_DELETED", "The " + row.entity_type + " was deleted",
                      row.entity_type, row.entity_id, nullptr, changes);
  }

  // The stored document of a new entity: the body, with the payload's other references
  // (owner ids, entry keys) where the body has no field of that name.
  Json new_document(const Json& body) const {
    if (in_.kind.channel == Channel::Commercial) return body;
    Json document = body;
    for (const auto& [field, value] : in_.payload.items()) {
      if (field == "body" || field == "tenantId" || document.contains(field)) continue;
      document[field] = value;
    }
    return document;
  }

  std::vector<std::string> field_names(const Json& document) const {
    std::vector<std::string> names;
    for (const auto& [field, value] : document.items()) names.push_back(field);
    return names;
  }

  OperationResult create(const Json& body) {
    const std::string& id = in_.target.entity_id;
    if (in_.target.natural_key) {
      repo_.lock_entity(scope_, type(), "key:" + *in_.target.natural_key);
      if (auto holder = repo_.entity_by_key(scope_, type(), *in_.target.natural_key)) {
        if (!access_.sees(*holder)) return not_found(id);
        return conflicted(
            "unique_constraint", "ENTITY_EXISTS",
            "A " + type() + " with this " + std::string(in_.kind.natural_key_field) + " exists already",
            type(), id, holder->document, in_.target.body);
      }
    }
    repo_.lock_entity(scope_, type(), id);
    if (auto existing = repo_.entity(scope_, type(), id)) {
      // An id the caller cannot see is refused like any create the scope refuses: nothing tells
      // that it is taken.
      if (!access_.sees(*existing)) return not_found(id);
      return conflicted("unique_constraint", "ENTITY_EXISTS", "A " + type() + " with this id exists already",
                        type(), id, existing->deleted_at ? Json(nullptr) : existing->document,
                        in_.target.body);
    }
    return insert_new(id, new_document(body));
  }

  OperationResult insert_new(const std::string& id, Json document) {
    EntityRow row;
    row.entity_type = type();
    row.entity_id = id;
    row.natural_key = in_.target.natural_key;
    row.document = std::move(document);
    row.field_clocks = clocks_for(row.document, in_.stamp);
    row.created_by_user_id = scope_.user_id();
    row.created_by_operation_id = in_.operation_id;
    row.updated_by_operation_id = in_.operation_id;
    if (!access_.sees(row)) return not_found(id);
    repo_.insert_entity(scope_, row, in_.now);
    repo_.append_change(scope_, row.entity_type, id, "upsert", field_names(row.document), in_.operation_id,
                        in_.now);
    return accepted(id);
  }

  OperationResult upsert(const Json& body) {
    const std::string& id = in_.target.entity_id;
    repo_.lock_entity(scope_, type(), id);
    if (!repo_.entity(scope_, type(), id)) return insert_new(id, new_document(body));
    return update(body);
  }

  // A reader's refusal as a pushed result's reason: each refused field with its message
  // ("name: Name must be at most 255 characters"), else the refusal's message.
  static std::string refusal_reason(const ApiError& error) {
    if (error.field_errors().empty()) return error.what();
    std::string reason;
    for (const auto& field : error.field_errors()) {
      if (!reason.empty()) reason += "; ";
      reason += field.field + ": " + field.message;
    }
    return reason;
  }

  // The body as the store's reader takes it (the online route's reader, in its pushed form);
  // the refusal when it does not pass. A store without a reader takes the body as sent.
  std::optional<OperationResult> read_body(const EntityStore& store, PushedBody& body) const {
    if (!store.read_pushed) {
      body = PushedBody{true, in_.target.body};
      return std::nullopt;
    }
    try {
      body = store.read_pushed(in_.kind, in_.target.body);
    } catch (const ApiError& e) {
      return rejected("VALIDATION_ERROR", refusal_reason(e), in_.target.entity_id);
    }
    return std::nullopt;
  }

  // The store's refusal of a write whose body was read, before anything is written.
  std::optional<OperationResult> write_refusal(const EntityStore& store, const Json& fields) {
    if (!store.refuse_write) return std::nullopt;
    auto refusal = store.refuse_write(repo_, scope_, in_.kind, in_.payload, fields);
    if (!refusal) return std::nullopt;
    return rejected(refusal->code, refusal->reason, in_.target.entity_id);
  }

  // A type kept in an area's own table: its body read by the area's reader; rows that belong to
  // an owner are checked against it.
  OperationResult stored(const EntityStore& store) {
    if (store.owner) return owned(store, *store.owner);
    const Effect effect = in_.kind.effect;
    if (effect == Effect::Delete) return remove();
    if (effect == Effect::SetStatus) return update(Json{{"status", in_.kind.status}});
    PushedBody body;
    if (auto refusal = read_body(store, body)) return *refusal;
    if (auto refusal = write_refusal(store, body.fields)) return *refusal;
    if (effect == Effect::Create) return create(body.fields);
    if (effect == Effect::Upsert) return upsert(body.fields);
    return update(body.fields);
  }

  // A row of an owner named in the payload (a tooth note of a patient): a new row needs that
  // owner, live; a change or delete needs a row of that owner. The owner is locked before the
  // row, as every writer does.
  OperationResult owned(const EntityStore& store, const Owner& owner) {
    const std::string& id = in_.target.entity_id;
    const std::string owner_field(owner.payload_field);
    const Json* named = value_at(in_.payload, owner.payload_field);
    if (!named || !named->is_string() || !security::is_uuid(named->get<std::string>()))
      return rejected("VALIDATION_ERROR", owner_field + " must be a UUID", id);
    const std::string owner_id = to_lower_ascii(named->get<std::string>());
    const std::string owner_type(owner.entity_type);
    const std::string held_in(owner.document_field);
    repo_.lock_entity(scope_, owner_type, owner_id);
    repo_.lock_entity(scope_, type(), id);
    // An owner the caller cannot see is answered as one that is not there, and so are its rows.
    auto holder = repo_.entity(scope_, owner_type, owner_id);
    if (holder && !access_.sees(*holder)) holder.reset();
    auto row = repo_.entity(scope_, type(), id);
    std::optional<EntityRow> elsewhere;  // the id held by a row of another owner
    if (row && (!holder || row->document.value(held_in, "") != owner_id)) {
      if (row->document.value(held_in, "") != owner_id) elsewhere = std::move(row);
      row.reset();
    }
    const auto missing = [&] {
      return rejected(std::string(store.not_found_code), std::string(store.not_found_reason), id);
    };
    if (in_.kind.effect == Effect::Delete) return row ? remove() : missing();
    PushedBody body;
    if (auto refusal = read_body(store, body)) return *refusal;
    if (row) {
      if (auto refusal = write_refusal(store, body.fields)) return *refusal;
      return update(body.fields);
    }
    if (!body.creates) return missing();
    if (!holder || holder->deleted_at)
      return rejected(std::string(owner.missing_code), std::string(owner.missing_reason), id);
    if (elsewhere) {
      // A new row whose id another owner's row holds: a conflict the caller may read when it sees
      // that row, else the answer of a row that is not there.
      if (!access_.sees(*elsewhere)) return missing();
      return conflicted("unique_constraint", "ENTITY_EXISTS", "A " + type() + " with this id exists already",
                        type(), id, elsewhere->deleted_at ? Json(nullptr) : elsewhere->document,
                        in_.target.body);
    }
    if (auto refusal = write_refusal(store, body.fields)) return *refusal;
    body.fields[held_in] = owner_id;
    return insert_new(id, body.fields);
  }

  // The patient a stored row of a type that belongs to patients names ("" for none).
  std::optional<std::string> patient_of_stored(const EntityRow& row) const {
    const ReplicaType* replica = find_replica_type(row.entity_type);
    if (!replica || !belongs_to_patients(*replica)) return std::nullopt;
    return patient_of_row(*replica, row).value_or("");
  }

  // What the change-log event of an update records of the patient the entity had when one of
  // the written fields names its patient (a pull tells who could see it before the change).
  std::optional<std::string> moved_from(const EntityRow& row, const std::vector<std::string>& written,
                                        const std::optional<std::string>& patient_before) const {
    const ReplicaType* replica = find_replica_type(row.entity_type);
    if (!replica || !patient_before) return std::nullopt;
    for (const auto& field : written)
      if (std::find(replica->patient_fields.begin(), replica->patient_fields.end(), field) !=
          replica->patient_fields.end())
        return patient_before;
    return std::nullopt;
  }

  // The entity an update, status change or delete names, locked; nothing when unknown.
  std::optional<EntityRow> locked_target() {
    if (in_.target.entity_id.empty() && in_.target.natural_key) {
      repo_.lock_entity(scope_, type(), "key:" + *in_.target.natural_key);
      auto found = repo_.entity_by_key(scope_, type(), *in_.target.natural_key);
      if (!found) return std::nullopt;
      repo_.lock_entity(scope_, type(), found->entity_id);
      return repo_.entity(scope_, type(), found->entity_id);
    }
    repo_.lock_entity(scope_, type(), in_.target.entity_id);
    return repo_.entity(scope_, type(), in_.target.entity_id);
  }

  OperationResult update(const Json& changes) {
    auto row = locked_target();
    if (!row || !access_.sees(*row)) return not_found(in_.target.entity_id);
    if (row->deleted_at) return deleted(*row, changes);
    const auto patient_before = patient_of_stored(*row);
    auto merged = merge_fields(row->document, row->field_clocks, changes, in_.stamp);
    // Moving the entity onto or off a patient the caller cannot see.
    if (!access_.sees(*row)) return not_found(row->entity_id);
    OperationResult result = accepted(row->entity_id);
    for (const auto& lost : merged.lost) {
      auto id = add_conflict("field_lww", "auto_resolved", row->entity_type, row->entity_id, lost.field,
                             lost.kept_value, lost.incoming_value, lost.kept_clock);
      result.field_conflicts.push_back({lost.field, id});
    }
    if (merged.written.empty() && !merged.lost.empty()) {
      result.outcome = "conflicted";
      result.code = "STALE_UPDATE";
      result.reason = "Newer edits of every field of this change were kept";
      result.conflict_state = "precondition_failed";
      result.conflict_id = add_conflict("precondition_failed", "open", row->entity_type, row->entity_id,
                                        std::nullopt, row->document, changes, std::nullopt);
      return result;
    }
    if (!merged.written.empty()) {
      row->updated_by_operation_id = in_.operation_id;
      repo_.update_entity(scope_, *row, in_.now);
      repo_.append_change(scope_, row->entity_type, row->entity_id, "upsert", merged.written,
                          in_.operation_id, in_.now, moved_from(*row, merged.written, patient_before));
    }
    return result;
  }

  OperationResult remove() {
    auto row = locked_target();
    if (!row || !access_.sees(*row)) return not_found(in_.target.entity_id);
    if (row->deleted_at) return accepted(row->entity_id);  // deleted already: nothing left to do
    if (auto refusal = delete_refusal(repo_, scope_, *row))
      return rejected(refusal->code, refusal->reason, row->entity_id);
    tombstone(*row, in_.operation_id, in_.now);
    repo_.update_entity(scope_, *row, in_.now);
    repo_.append_change(scope_, row->entity_type, row->entity_id, "delete", {}, in_.operation_id, in_.now);
    remove_dependents(repo_, scope_, *row, DeleteContext{in_.operation_id, in_.stamp, in_.now});
    return accepted(row->entity_id);
  }

  // One movement entity per operation (its id is the operation's), once every item exists.
  OperationResult movement() {
    std::vector<std::string> items = in_.target.movement_items;
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (const auto& item : items) {
      repo_.lock_entity(scope_, type(), item);
      auto row = repo_.entity(scope_, type(), item);
      if (!row || !access_.sees(*row)) return not_found(item);
      if (row->deleted_at) return deleted(*row, in_.target.body);
    }
    EntityRow movement;
    movement.entity_type = std::string(kMovementEntityType);
    movement.entity_id = in_.operation_id;
    movement.document = in_.target.body;
    if (!movement.document.contains("itemId")) movement.document["itemId"] = in_.target.entity_id;
    movement.document["operationKind"] = in_.kind.kind;
    movement.field_clocks = clocks_for(movement.document, in_.stamp);
    movement.created_by_operation_id = in_.operation_id;
    movement.updated_by_operation_id = in_.operation_id;
    repo_.insert_entity(scope_, movement, in_.now);
    repo_.append_change(scope_, movement.entity_type, movement.entity_id, "upsert",
                        field_names(movement.document), in_.operation_id, in_.now);
    return accepted(in_.target.entity_id);
  }

  Repository& repo_;
  const TenantScope& scope_;
  const EffectInput& in_;
  PushScope access_;
};

}  // namespace

OperationResult apply_effect(Repository& repo, const TenantScope& scope, const EffectInput& in) {
  return Effects(repo, scope, in).run();
}

}  // namespace n6::service::sync
