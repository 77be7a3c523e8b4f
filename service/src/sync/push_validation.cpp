/*
 * Checks a pushed operation's JSON and copies it into a WireOperation and Target, answering the
 * first broken rule as a Refusal. read_identity runs first and fills sent_id and the ids before
 * the other checks, read_format fills the remaining fields, and read_target reads the payload
 * against the kind the caller found. UUIDs are lower-cased as they are read, so two spellings of
 * one UUID compare equal.
 */
#include "sync/push_validation.hpp"

#include <algorithm>

#include "common/security.hpp"

namespace n6::service::sync {

namespace {

constexpr const char* kValidation = "VALIDATION_ERROR";

Refusal invalid(std::string reason) {
  return Refusal{kValidation, std::move(reason)};
}

// Nothing when the field is missing or not a string; an empty string is returned as is.
std::optional<std::string> text_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only text that security::is_uuid accepts, returned in lower case.
std::optional<std::string> uuid_field(const Json& object, const char* name) {
  auto value = text_field(object, name);
  if (!value || !security::is_uuid(*value)) return std::nullopt;
  return to_lower_ascii(*value);
}

// Signed and unsigned JSON integers pass, floats such as 1.0 do not, and an unsigned value above
// INT64_MAX (2^63, for example) is refused instead of wrapping.
std::optional<std::int64_t> integer_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !(it->is_number_integer() || it->is_number_unsigned())) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return it->get<std::int64_t>();
}

// The envelope needs a UUID policyLeaseId, configVersion and rulesetVersion of 1 or more, and an
// ISO clientCreatedAt.
std::optional<Refusal> read_envelope(const Json& operation) {
  auto it = operation.find("envelope");
  if (it == operation.end() || !it->is_object()) return invalid("envelope must be an object");
  const Json& envelope = *it;
  if (!uuid_field(envelope, "policyLeaseId")) return invalid("envelope.policyLeaseId must be a UUID");
  for (const char* name : {"configVersion", "rulesetVersion"}) {
    auto version = integer_field(envelope, name);
    if (!version || *version < 1)
      return invalid(std::string("envelope.") + name + " must be an integer of 1 or more");
  }
  auto created = text_field(envelope, "clientCreatedAt");
  if (!created || !parse_iso_time(*created)) return invalid("envelope.clientCreatedAt must be an ISO time");
  return std::nullopt;
}

bool is_signed_integer_text(const std::string& text) {
  // An optional leading sign, then digits only, at most 40 characters counting the sign: "-12"
  // passes, "+" alone fails because nothing follows the sign.
  std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return text.size() > start && text.size() <= 40 &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The two commercial payloads: the fields that decide where and how they are stored.
std::optional<Refusal> read_commercial_payload(const OperationKind& kind, const Json& payload) {
  // documentType may be absent or null; lines may be absent, but when present must be a list.
  if (kind.kind == "commercial.document.create") {
    auto type = payload.find("documentType");
    if (type != payload.end() && !type->is_null() && *type != "sale" && *type != "purchase")
      return invalid("documentType must be \"sale\" or \"purchase\"");
    auto lines = payload.find("lines");
    if (lines != payload.end() && !lines->is_array()) return invalid("lines must be a list");
    return std::nullopt;
  }
  // Every commercial kind other than a document create is held to the movement rules below.
  static const std::vector<std::string> movement_types = {"sale", "adjustment", "purchase",
                                                          "purchase_receipt", "write_off"};
  auto type = text_field(payload, "movementType");
  if (!type || std::find(movement_types.begin(), movement_types.end(), *type) == movement_types.end())
    return invalid("movementType must be one of sale, adjustment, purchase, purchase_receipt, write_off");
  auto delta = text_field(payload, "quantityDelta");
  if (!delta || !is_signed_integer_text(*delta))
    return invalid("quantityDelta must be a signed integer text");
  auto product = text_field(payload, "productId");
  // productId only has to be non-empty text; it is not checked as a UUID.
  if (!product || product->empty()) return invalid("productId is required");
  return std::nullopt;
}

// A tenantId inside the payload (or its body), when there is one, names the caller's tenant.
bool tenant_matches(const Json& operation, std::string_view path, const Caller& caller) {
  // A missing or non-object holder and a null tenantId pass; a tenantId that is not text fails.
  const Json* holder = value_at(operation, path);
  if (!holder || !holder->is_object()) return true;
  auto it = holder->find("tenantId");
  if (it == holder->end() || it->is_null()) return true;
  return it->is_string() && to_lower_ascii(it->get<std::string>()) == caller.tenant_id;
}

}  // namespace

std::optional<Refusal> read_identity(const Json& operation, Channel channel, const Caller& caller,
                                     WireOperation& out) {
  if (!operation.is_object()) return invalid("operation must be an object");
  // The id as sent is kept before it is validated, so even an operationId refusal can echo it.
  if (auto id = operation.find("operationId"); id != operation.end() && id->is_string()) out.sent_id = *id;
  auto operation_id = uuid_field(operation, "operationId");
  if (!operation_id) return invalid("operationId must be a UUID");
  out.operation_id = *operation_id;
  auto key = text_field(operation, "idempotencyKey");
  // Dental keys compare case-insensitively with the lower-cased operation id, and the stored key
  // is that operation id.
  if (channel == Channel::Dental) {
    if (!key || to_lower_ascii(*key) != out.operation_id)
      return invalid("idempotencyKey must equal operationId");
    out.idempotency_key = out.operation_id;
  } else {
    // Commercial keys are stored as sent; the 128 limit counts UTF-8 characters, not bytes.
    if (!key || key->empty() || utf8_length(*key) > 128)
      return invalid("idempotencyKey must be 1 to 128 characters");
    out.idempotency_key = *key;
  }
  auto tenant = uuid_field(operation, "tenantId");
  // A tenantId in payload or payload.body must match as well as the top-level one.
  if (!tenant || *tenant != caller.tenant_id || !tenant_matches(operation, "payload", caller) ||
      !tenant_matches(operation, "payload.body", caller))
    return Refusal{"TENANT_MISMATCH", "tenantId does not match the signed-in tenant"};
  auto user = uuid_field(operation, "userId");
  if (!user || *user != caller.user_id)
    return Refusal{"USER_MISMATCH", "userId does not match the signed-in user"};
  auto device = uuid_field(operation, "deviceId");
  if (!device || *device != caller.device_id)
    return Refusal{"DEVICE_MISMATCH", "deviceId does not match the pushing device"};
  return std::nullopt;
}

std::optional<Refusal> read_format(const Json& operation, Channel channel, WireOperation& out) {
  auto kind = text_field(operation, "kind");
  if (!kind || kind->empty()) return invalid("kind is required");
  out.kind = *kind;
  auto branch = uuid_field(operation, "branchId");
  if (!branch) return invalid("branchId must be a UUID");
  out.branch_id = *branch;
  auto sequence = integer_field(operation, "sequenceNumber");
  if (!sequence || *sequence < 1) return invalid("sequenceNumber must be an integer of 1 or more");
  out.sequence_number = *sequence;
  auto version = integer_field(operation, "payloadVersion");
  if (!version || *version != 1) return invalid("payloadVersion must be 1");
  auto payload = operation.find("payload");
  if (payload == operation.end() || !payload->is_object()) return invalid("payload must be an object");
  out.payload = *payload;
  if (auto refusal = read_envelope(operation)) return refusal;
  auto created_text = text_field(operation, "clientCreatedAt");
  auto created = created_text ? parse_iso_time(*created_text) : std::nullopt;
  if (!created) return invalid("clientCreatedAt must be an ISO time");
  out.client_created_at = *created;
  // Commercial operations stop here, so any hlc or dependsOn they carry is ignored.
  if (channel == Channel::Commercial) return std::nullopt;

  if (auto hlc = operation.find("hlc"); hlc != operation.end() && !hlc->is_null()) {
    auto stamp = hlc->is_string() ? parse_hlc(hlc->get<std::string>()) : std::nullopt;
    if (!stamp) return invalid("hlc must be a clock stamp (physical:logical:device:operation)");
    out.hlc = std::move(stamp);
  }
  if (auto deps = operation.find("dependsOn"); deps != operation.end() && !deps->is_null()) {
    if (!deps->is_array()) return invalid("dependsOn must be a list of UUIDs");
    // The message's 50 is kMaxDependencies.
    if (deps->size() > kMaxDependencies) return invalid("dependsOn holds at most 50 operation ids");
    for (const auto& dep : *deps) {
      if (!dep.is_string() || !security::is_uuid(dep.get<std::string>()))
        return invalid("dependsOn must be a list of UUIDs");
      std::string id = to_lower_ascii(dep.get<std::string>());
      // Ids are compared after lower-casing, so "A…" and "a…" count as one dependency and as the
      // operation itself.
      if (id == out.operation_id) return invalid("an operation cannot depend on itself");
      // Duplicates are kept once, in first-seen order.
      if (std::find(out.depends_on.begin(), out.depends_on.end(), id) == out.depends_on.end())
        out.depends_on.push_back(std::move(id));
    }
  }
  return std::nullopt;
}

std::optional<Refusal> read_target(const OperationKind& kind, const Json& payload, Target& out) {
  if (!kind.entity_id_field.empty()) {
    // entity_id_field is a path read with value_at, so it may reach into the body.
    const Json* id = value_at(payload, kind.entity_id_field);
    if (!id || !id->is_string() || !security::is_uuid(id->get<std::string>()))
      return invalid(std::string(kind.entity_id_field) + " must be a UUID");
    out.entity_id = to_lower_ascii(id->get<std::string>());
  }
  if (!kind.natural_key_field.empty()) {
    auto key = text_field(payload, std::string(kind.natural_key_field).c_str());
    if (!key || key->empty() || utf8_length(*key) > 128)
      return invalid(std::string(kind.natural_key_field) + " must be 1 to 128 characters");
    out.natural_key = *key;
  }

  // For commercial kinds the whole payload is the body, with no field-name checks.
  if (kind.channel == Channel::Commercial) {
    out.body = payload;
    return read_commercial_payload(kind, payload);
  }
  // Other effects read no body at all.
  const bool writes_body = kind.effect == Effect::Create || kind.effect == Effect::Upsert ||
                           kind.effect == Effect::Update || kind.effect == Effect::Movement;
  if (!writes_body) return std::nullopt;
  auto body = payload.find("body");
  if (body == payload.end() || !body->is_object()) return invalid("payload.body must be an object");
  out.body = *body;
  for (const auto& [field, value] : out.body.items()) {
    if (field.empty() || utf8_length(field) > kMaxFieldNameLength)
      return invalid("body field names must be 1 to 64 characters");
  }
  // Movement items come from body.lines when present; otherwise the target entity is the one item.
  if (kind.effect == Effect::Movement) {
    auto lines = out.body.find("lines");
    if (lines != out.body.end()) {
      if (!lines->is_array() || lines->empty()) return invalid("body.lines must be a non-empty list");
      for (const auto& line : *lines) {
        auto item = line.is_object() ? uuid_field(line, "itemId") : std::nullopt;
        if (!item) return invalid("every line's itemId must be a UUID");
        out.movement_items.push_back(*item);
      }
    } else {
      out.movement_items.push_back(out.entity_id);
    }
  }
  return std::nullopt;
}

}  // namespace n6::service::sync
