// Applies the operations of one push, each in its own transaction, and answers one result per
// operation in request order. Order of checks per operation: identity (not recorded when it
// fails) → an earlier delivery of the idempotency key: from the same user and device a
// duplicate, from anyone else OPERATION_ID_TAKEN (as is an operation id another sender used
// under another key; nothing recorded) → format → kind → permissions → entity fields → branch →
// dependencies, which count only the caller's own operations (deferred: nothing recorded) →
// effect. The outcome is recorded under the idempotency key in the same transaction as the effect.
#pragma once

#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"
#include "sync/operation_kinds.hpp"
#include "sync/operation_result.hpp"

namespace n6::service::sync {

std::vector<OperationResult> process_push(ServiceContext& service, const TenantScope& scope,
                                          const std::string& device_id, const Json& operations,
                                          Channel channel);

}  // namespace n6::service::sync
