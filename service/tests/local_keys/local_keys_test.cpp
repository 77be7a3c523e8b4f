// The wrap keys of the local database: derivation per tenant and user, the master key file,
// and GET /tenant/local-key/envelope over real HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "common/security.hpp"
#include "local_keys/local_key_master.hpp"
#include "support/test_service.hpp"

namespace n6::test {
namespace {

using service::local_keys::LocalKeyMaster;

constexpr const char* kTenantA = "0190a000-0000-7000-8000-00000000000a";
constexpr const char* kTenantB = "0190a000-0000-7000-8000-00000000000b";
constexpr const char* kUserA = "0190b000-0000-7000-8000-00000000000a";
constexpr const char* kUserB = "0190b000-0000-7000-8000-00000000000b";

TEST(LocalKeys, OneKeyPerTenantAndUserThatOutlivesARestart) {
  TempDir dir;
  const auto path = dir.path() / "clinic.local-key-master";
  auto first = LocalKeyMaster(path).wrap_key(kTenantA, kUserA);
  EXPECT_EQ(first.key.size(), 32u);
  // The master key is made once, readable by the service's user only.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // A new process on the same folder derives the same key.
  LocalKeyMaster again(path);
  auto same = again.wrap_key(kTenantA, kUserA);
  EXPECT_EQ(same.key, first.key);
  EXPECT_EQ(same.key_id, first.key_id);
  EXPECT_EQ(same.master_key_id, first.master_key_id);
  // Every other pair gets another key and key id.
  std::set<std::vector<unsigned char>> keys{first.key};
  std::set<std::string> ids{first.key_id};
  for (auto [tenant, user] :
       {std::pair{kTenantA, kUserB}, std::pair{kTenantB, kUserA}, std::pair{kTenantB, kUserB}}) {
    auto other = again.wrap_key(tenant, user);
    keys.insert(other.key);
    ids.insert(other.key_id);
  }
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(ids.size(), 4u);
  // Another master key (another service) derives other keys.
  TempDir elsewhere;
  EXPECT_NE(LocalKeyMaster(elsewhere.path() / "m").wrap_key(kTenantA, kUserA).key, first.key);
  // The identifiers name the keys without giving them away.
  const auto encoded = service::security::base64(first.key);
  EXPECT_EQ(first.key_id.find(encoded), std::string::npos);
  EXPECT_EQ(LocalKeyMaster::path_beside("/data/clinic.sqlite.secret"),
            "/data/clinic.sqlite.local-key-master");
}

TEST(LocalKeys, TheEnvelopeGoesToMembersOnlyAndDiffersPerUserAndTenant) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();
  const auto dental = svc.demo().dental_tenant_id;
  const std::string target = "/api/v1/tenant/local-key/envelope";
  auto mine = svc.call("GET", target, owner.headers(dental));
  ASSERT_EQ(mine.status, 200) << mine.body;
  auto envelope = mine.json();
  EXPECT_EQ(envelope["version"], 1);
  EXPECT_FALSE(envelope.value("masterKeyId", "").empty());
  EXPECT_FALSE(envelope.value("keyId", "").empty());
  const std::string wrap_key = envelope.value("wrapKey", "");
  EXPECT_EQ(wrap_key.size(), 44u);  // base64 of 32 bytes, padded
  EXPECT_EQ(wrap_key.back(), '=');
  EXPECT_EQ(mine.header("cache-control"), "no-store");
  // Asked again: the same key. Another user, another tenant: another key, same master key.
  EXPECT_EQ(svc.call("GET", target, owner.headers(dental)).json()["wrapKey"], wrap_key);
  auto theirs = svc.call("GET", target, employee.headers(dental)).json();
  EXPECT_NE(theirs["wrapKey"], wrap_key);
  EXPECT_EQ(theirs["masterKeyId"], envelope["masterKeyId"]);
  EXPECT_NE(svc.call("GET", target, owner.headers(svc.demo().store_tenant_id)).json()["wrapKey"], wrap_key);
  // The membership check of every tenant route.
  EXPECT_EQ(svc.call("GET", target, employee.headers(svc.demo().store_tenant_id)).status, 403);
  EXPECT_EQ(svc.call("GET", target, {{"X-Tenant-Id", dental}}).status, 401);
}

}  // namespace
}  // namespace n6::test
