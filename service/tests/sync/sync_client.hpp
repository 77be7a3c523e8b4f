// A signed-in desktop as the sync engine drives the service: a registered device, wire
// operations built the way the client builds them, and pushes over real HTTP.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/security.hpp"
#include "db/database.hpp"
#include "support/test_service.hpp"
#include "sync/sync_repository.hpp"

namespace n6::test {

// One clock stamp "PPPPPPPPPPPPPPP:LLLLLLLL:device:operation".
inline std::string hlc_stamp(std::int64_t physical_ms, int logical, const std::string& device,
                             const std::string& operation_id) {
  char head[32];
  std::snprintf(head, sizeof head, "%015lld:%08d:", static_cast<long long>(physical_ms), logical);
  return head + device + ":" + operation_id;
}

inline std::string new_id() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return service::security::uuid_v7(now);
}

struct Op {
  Op(std::string kind_, Json payload_ = Json::object(), std::string id_ = new_id())
      : kind(std::move(kind_)), payload(std::move(payload_)), id(std::move(id_)) {}

  std::string kind;
  Json payload;
  std::string id;
  std::optional<std::int64_t> hlc_ms;  // stamp at this physical time (counter 0); none: no hlc
  std::vector<std::string> depends_on;
  std::int64_t sequence = 1;
};

// The members of the demo clinic as syncing desktops.
class SyncClient {
 public:
  SyncClient(TestService& svc, Session session, std::string tenant)
      : svc_(svc), session_(std::move(session)), tenant_(std::move(tenant)) {
    auto branches = svc_.call("GET", "/api/v1/tenant/branches", session_.headers(tenant_)).json()["branches"];
    branch_ = branches.at(0)["id"].get<std::string>();
    device_ = register_device()["deviceId"].get<std::string>();
    lease_ = take_lease();
  }

  const std::string& device() const { return device_; }
  const std::string& lease() const { return lease_; }
  const std::string& tenant() const { return tenant_; }
  const std::string& branch() const { return branch_; }
  const Session& session() const { return session_; }
  service::TenantScope scope() const { return service::TrustedScope::of(tenant_); }

  Response post(const std::string& path, const Json& body) {
    return svc_.call("POST", "/api/v1" + path, session_.headers(tenant_), body.dump());
  }

  Json register_device(const Json& body = {{"label", "Linux · Chrome"}}) {
    auto r = post("/tenant/sync/device", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }

  // A new policy lease for the device (the one its operations carry from now on); its id.
  std::string take_lease() {
    auto r = post("/tenant/sync/lease", {{"deviceId", device_}});
    EXPECT_EQ(r.status, 200) << r.body;
    lease_ = r.json()["lease"].value("policyLeaseId", "");
    return lease_;
  }

  // The operation as the sync engine puts it on the wire.
  Json wire(const Op& op) const {
    const std::int64_t now = svc_.app().now();
    Json out = {{"operationId", op.id},
                {"tenantId", tenant_},
                {"branchId", branch_},
                {"userId", session_.user_id},
                {"deviceId", device_},
                {"sequenceNumber", op.sequence},
                {"kind", op.kind},
                {"payloadVersion", 1},
                {"payload", op.payload},
                {"idempotencyKey", op.id},
                {"envelope",
                 {{"policyLeaseId", lease_},
                  {"configVersion", 1},
                  {"rulesetVersion", 1},
                  {"clientCreatedAt", service::iso_time(now)}}},
                {"clientCreatedAt", service::iso_time(now)}};
    if (op.hlc_ms) out["hlc"] = hlc_stamp(*op.hlc_ms, 0, device_, op.id);
    if (!op.depends_on.empty()) out["dependsOn"] = op.depends_on;
    return out;
  }

  Response push_raw(const Json& operations, const std::string& path = "/tenant/sync/v2/push") {
    return post(path, {{"deviceId", device_}, {"operations", operations}});
  }

  // Pushes the operations to the dental endpoint and returns the answer (200 expected).
  Json push(const std::vector<Op>& ops) {
    Json operations = Json::array();
    for (const auto& op : ops) operations.push_back(wire(op));
    auto r = push_raw(operations);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }
  Json push_one(const Op& op) {
    auto answer = push({op});
    EXPECT_EQ(answer["results"].size(), 1u) << answer.dump();
    return answer["results"].at(0);
  }

  std::optional<service::sync::EntityRow> entity(const std::string& type, const std::string& id) {
    return service::sync::Repository(svc_.app().database()).entity(scope(), type, id);
  }

 private:
  TestService& svc_;
  Session session_;
  std::string tenant_;
  std::string branch_;
  std::string device_;
  std::string lease_;
};

// Operations of the generic dental kinds used across the tests.
inline Op patient_create(const std::string& id, Json body,
                         std::optional<std::int64_t> hlc_ms = std::nullopt) {
  body["id"] = id;
  Op op{"dental.patient.create", {{"body", body}}};
  op.hlc_ms = hlc_ms;
  return op;
}
inline Op patient_update(const std::string& id, Json body,
                         std::optional<std::int64_t> hlc_ms = std::nullopt) {
  Op op{"dental.patient.update", {{"partyId", id}, {"body", std::move(body)}}};
  op.hlc_ms = hlc_ms;
  return op;
}

// Sets the patient scope ("all" or "own") of a built-in role of the tenant.
inline void set_patient_scope(TestService& svc, const std::string& tenant, const std::string& role,
                              const std::string& patient_scope) {
  auto conn = svc.app().database().acquire();
  conn->prepare("UPDATE roles SET patient_scope = ? WHERE tenant_id = ? AND slug = ?")
      .bind_all(patient_scope, tenant, role)
      .run();
}

// Replaces the permissions of a built-in role of the tenant (the pipeline reads them per request).
inline void set_role_permissions(TestService& svc, const std::string& tenant, const std::string& role,
                                 const std::vector<std::string>& permissions) {
  auto conn = svc.app().database().acquire();
  conn->prepare("UPDATE roles SET permissions = ? WHERE tenant_id = ? AND slug = ?")
      .bind_all(Json(permissions).dump(), tenant, role)
      .run();
}

}  // namespace n6::test
