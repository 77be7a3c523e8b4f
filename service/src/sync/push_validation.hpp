// Reading the operations of a push: who sent each one (which decides whether its failure is
// kept), its format, and the entity it names. Pure functions over the JSON; no database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/operation_kinds.hpp"

namespace n6::service::sync {

constexpr std::size_t kMaxOperationsPerPush = 500;
constexpr std::size_t kMaxDependencies = 50;
constexpr std::size_t kMaxFieldNameLength = 64;

struct Refusal {
  std::string code;
  std::string reason;
};

// The caller as the pipeline and the push request established it.
struct Caller {
  std::string tenant_id;
  std::string user_id;
  std::string device_id;
};

struct WireOperation {
  Json sent_id;                 // operationId as sent, for the answer
  std::string operation_id;     // lower-case UUID
  std::string idempotency_key;  // dental: the operation id; commercial: as sent
  std::string kind;
  std::string branch_id;
  std::int64_t sequence_number = 0;
  TimeMs client_created_at = 0;
  Json payload;
  std::optional<HlcStamp> hlc;
  std::vector<std::string> depends_on;
};

// operationId (a UUID), idempotencyKey (dental: equal to operationId; commercial: 1 to 128
// characters), and tenantId (also a tenantId in the payload or its body), userId and deviceId
// equal to the caller's. Until these hold the operation is not the caller's to record.
std::optional<Refusal> read_identity(const Json& operation, Channel channel, const Caller& caller,
                                     WireOperation& out);

// The rest of the format: kind, branchId, sequenceNumber ≥ 1, payloadVersion 1, payload object,
// envelope, clientCreatedAt; for dental operations the optional hlc and dependsOn.
std::optional<Refusal> read_format(const Json& operation, Channel channel, WireOperation& out);

// What an operation of `kind` names in its payload.
struct Target {
  std::string entity_id;                    // lower-case UUID; empty when found by natural key
  std::optional<std::string> natural_key;   // e.g. a catalog entry key
  Json body = Json::object();               // the fields it writes
  std::vector<std::string> movement_items;  // Movement: every item the movement touches
};
std::optional<Refusal> read_target(const OperationKind& kind, const Json& payload, Target& out);

}  // namespace n6::service::sync
