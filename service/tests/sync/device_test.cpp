// Device registration and policy leases over real HTTP.
#include <gtest/gtest.h>

#include "sync/sync_client.hpp"

namespace n6::test {
namespace {

using service::security::is_uuid;

std::string code_of(const Response& r) {
  return r.json().value("code", "");
}

// Test: an id the caller sends is kept when the same user registers it again in the same clinic,
// but the same id sent by another user, or by the same user in another clinic, is swapped for a
// fresh UUID and never takes over the first row.
TEST(SyncDevice, RegistrationKeepsTheCallersIdAndNeverTakesAnotherOne) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  // The client holds a UUID-shaped device id before this test registers anything itself.
  EXPECT_TRUE(is_uuid(owner.device()));

  const std::string mine = new_id();
  // These first values (label and a pending count of 3) are what the stored row must still hold
  // after the second registration sends a null label and no count.
  auto first =
      owner.register_device({{"label", "Windows · Edge"}, {"deviceId", mine}, {"pendingOperationCount", 3}});
  EXPECT_EQ(first["deviceId"], mine);
  ASSERT_TRUE(service::parse_iso_time(first["registeredAt"].get<std::string>()));
  // Again later, with another label and no count: same id, same registration time.
  svc.app().advance_clock(60'000);
  auto again = owner.register_device({{"label", nullptr}, {"deviceId", mine}});
  EXPECT_EQ(again, first);
  // Reads the row straight from the repository, without HTTP, under the owner's scope, so the
  // unchanged label, count and user are checked where they are stored.
  auto stored = service::sync::Repository(svc.app().database()).device(owner.scope(), mine);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->label, "Windows · Edge");
  EXPECT_EQ(stored->pending_operation_count, 3);
  EXPECT_EQ(stored->user_id, owner.session().user_id);

  // Another user of the clinic, and the same user in another clinic, get fresh ids.
  SyncClient employee(svc, svc.sign_in_employee(), dental);
  // The employee sends the owner's id in the same clinic and must get a different, UUID-shaped id
  // back.
  auto other_user = employee.register_device({{"label", nullptr}, {"deviceId", mine}});
  EXPECT_NE(other_user["deviceId"], mine);
  EXPECT_TRUE(is_uuid(other_user["deviceId"].get<std::string>()));
  SyncClient store(svc, svc.sign_in_owner(), svc.demo().store_tenant_id);
  auto other_tenant = store.register_device({{"label", nullptr}, {"deviceId", mine}});
  EXPECT_NE(other_tenant["deviceId"], mine);
  // The two fresh ids must also differ from each other, not just from the owner's.
  EXPECT_NE(other_tenant["deviceId"], other_user["deviceId"]);
  // Neither foreign registration moved the owner's row to another user: its user id is still the
  // owner's.
  EXPECT_EQ(service::sync::Repository(svc.app().database()).device(owner.scope(), mine)->user_id,
            owner.session().user_id);
}

// Test: each malformed body is refused with 400 VALIDATION_ERROR, and the first field error names
// the one bad field.
TEST(SyncDevice, MalformedRegistrationsAreRefused) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  struct Case {
    Json body;
    std::string field;
  };
  // A 129-character label (one past the 128 allowed below), a numeric label, a deviceId that is
  // not a UUID, a negative count, and a count sent as a string instead of a number.
  const Case cases[] = {
      {{{"label", std::string(129, 'x')}}, "label"},
      {{{"label", 5}}, "label"},
      {{{"deviceId", "not-a-uuid"}}, "deviceId"},
      {{{"pendingOperationCount", -1}}, "pendingOperationCount"},
      {{{"pendingOperationCount", "3"}}, "pendingOperationCount"},
  };
  for (const auto& c : cases) {
    auto r = owner.post("/tenant/sync/device", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(code_of(r), "VALIDATION_ERROR");
    // Only the first field error is checked, so each case has exactly one bad field.
    EXPECT_EQ(r.json()["fieldErrors"][0]["field"], c.field) << r.body;
  }
  // 128 characters are counted as characters, not bytes.
  std::string arabic;
  // Each "ح" is two bytes in UTF-8, so the label is 256 bytes; a byte-length limit of 128 would
  // refuse it.
  for (int i = 0; i < 128; ++i) arabic += "ح";
  EXPECT_EQ(owner.post("/tenant/sync/device", {{"label", arabic}}).status, 200);
  // Sent through svc.call with a raw text body so the top-level JSON can be an array; a body that
  // is not an object must be refused with 400.
  EXPECT_EQ(
      svc.call("POST", "/api/v1/tenant/sync/device", owner.session().headers(owner.tenant()), "[1]").status,
      400);
}

TEST(SyncDevice, ARevokedDeviceIsRefusedEverywhere) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  // The lease is taken first and must succeed, so the 403s below come from the revocation and not
  // from a device that was never usable.
  ASSERT_EQ(owner.post("/tenant/sync/lease", {{"deviceId", owner.device()}}).status, 200);
  ASSERT_TRUE(service::sync::Repository(svc.app().database())
                  .revoke_device(owner.scope(), owner.device(), owner.session().user_id, svc.app().now()));

  auto registration = owner.post("/tenant/sync/device", {{"label", nullptr}, {"deviceId", owner.device()}});
  auto lease = owner.post("/tenant/sync/lease", {{"deviceId", owner.device()}});
  // Both push paths answer 403 even for an empty operation array, so the revocation is checked
  // before any operation.
  auto dental = owner.push_raw(Json::array());
  auto commercial = owner.push_raw(Json::array(), "/tenant/sync/push");
  for (const auto* r : {&registration, &lease, &dental, &commercial}) {
    EXPECT_EQ(r->status, 403) << r->body;
    EXPECT_EQ(code_of(*r), "DEVICE_REVOKED");
  }
  // A registration without the revoked id is a new device.
  auto fresh = owner.register_device({{"label", nullptr}});
  EXPECT_NE(fresh["deviceId"], owner.device());
}

// Test: a lease names the tenant and device, carries the current configuration and ruleset
// versions, is not revoked, and runs seven days; after a new configuration is published, the next
// lease carries the higher version.
TEST(SyncLease, CarriesThePublishedConfigurationVersion) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  auto r = owner.post("/tenant/sync/lease", {{"deviceId", owner.device()}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto lease = r.json()["lease"];
  EXPECT_TRUE(is_uuid(lease["policyLeaseId"].get<std::string>()));
  EXPECT_EQ(lease["tenantId"], dental);
  EXPECT_EQ(lease["deviceId"], owner.device());
  // The demo clinic starts at version 1 for both configuration and ruleset.
  EXPECT_EQ(lease["configVersion"], 1);
  EXPECT_EQ(lease["rulesetVersion"], 1);
  EXPECT_TRUE(lease["revokedAt"].is_null());
  auto issued = service::parse_iso_time(lease["issuedAt"].get<std::string>());
  auto expires = service::parse_iso_time(lease["expiresAt"].get<std::string>());
  ASSERT_TRUE(issued && expires);
  // 7 × 24 × 3600 × 1000 = 604,800,000 ms, seven days; the 7LL keeps the product in 64 bits.
  EXPECT_EQ(*expires - *issued, 7LL * 24 * 3600 * 1000);

  // Publishing one setting moves configVersion from 1 to 2, and the following lease request gets a
  // new lease id.
  svc.app().publish_tenant_configuration(dental, {{"currency.default", "JOD"}});
  auto next = owner.post("/tenant/sync/lease", {{"deviceId", owner.device()}}).json()["lease"];
  EXPECT_EQ(next["configVersion"], 2);
  EXPECT_NE(next["policyLeaseId"], lease["policyLeaseId"]);
}

// Test: the owner can take a lease or push only for a device id it registered itself; malformed or
// missing ids are a 400, not a 403.
TEST(SyncLease, OnlyForTheCallersOwnRegisteredDevice) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  SyncClient employee(svc, svc.sign_in_employee(), dental);
  // The employee client's device id and a UUID never seen before both get DEVICE_NOT_REGISTERED
  // for the owner.
  for (const auto& device : {employee.device(), new_id()}) {
    auto r = owner.post("/tenant/sync/lease", {{"deviceId", device}});
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(code_of(r), "DEVICE_NOT_REGISTERED");
    auto push = owner.post("/tenant/sync/v2/push", {{"deviceId", device}, {"operations", Json::array()}});
    EXPECT_EQ(push.status, 403) << push.body;
  }
  // "abc" fails the UUID check and a missing deviceId fails validation, so both get 400 before
  // registration is looked at.
  EXPECT_EQ(owner.post("/tenant/sync/lease", {{"deviceId", "abc"}}).status, 400);
  EXPECT_EQ(owner.post("/tenant/sync/lease", Json::object()).status, 400);
}

}  // namespace
}  // namespace n6::test
