// The patient list's pages over real HTTP, against a reference worked out here: live patients
// only, ordered by search key then id, the total of what the caller may see, and every offset
// and page size giving its slice of that order — after online and pushed creates, renames and
// deletes, for the whole clinic and for an "own" scope, with and without a search.
#include <gtest/gtest.h>

#include <algorithm>

#include "patients/patient_search.hpp"
#include "sync/synced_area_suite.hpp"

namespace n6::test {
namespace {

constexpr const char* kPatients = "/api/v1/tenant/dental/patients";

struct Known {
  std::string id;
  std::string name;
  std::string phone;
  bool by_cashier = false;
  bool live = true;
};

// The reference: who the caller sees, in the list's order.
std::vector<std::string> expected_ids(const std::vector<Known>& patients, bool only_cashier,
                                      const std::string& q) {
  std::vector<const Known*> seen;
  const std::string form = service::patients::search_form(q);
  for (const auto& p : patients) {
    if (!p.live || (only_cashier && !p.by_cashier)) continue;
    const bool found = service::patients::search_form(p.name).find(form) != std::string::npos ||
                       service::patients::search_form(p.phone).find(form) != std::string::npos;
    if (q.empty() || found) seen.push_back(&p);
  }
  std::sort(seen.begin(), seen.end(), [](const Known* a, const Known* b) {
    const auto ka = service::patients::search_key(a->name, a->phone);
    const auto kb = service::patients::search_key(b->name, b->phone);
    return ka != kb ? ka < kb : a->id < b->id;
  });
  std::vector<std::string> ids;
  for (const auto* p : seen) ids.push_back(p->id);
  return ids;
}

// Reads every page at every offset (and one past the end) and compares it with the reference.
void expect_pages(TestService& svc, const Session& session, const std::string& tenant,
                  const std::vector<std::string>& expected, const std::string& q) {
  const auto total = static_cast<std::int64_t>(expected.size());
  for (std::int64_t limit : {1, 3, 100}) {
    for (std::int64_t offset = 0; offset <= total + 1; ++offset) {
      std::string target =
          std::string(kPatients) + "?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
      if (!q.empty()) target += "&q=" + q;
      auto r = svc.call("GET", target, session.headers(tenant));
      ASSERT_EQ(r.status, 200) << target << ": " << r.body;
      const auto body = r.json();
      EXPECT_EQ(body["total"], total) << target;
      EXPECT_EQ(body["offset"], offset) << target;
      EXPECT_EQ(body["limit"], limit) << target;
      std::vector<std::string> ids;
      for (const auto& p : body["patients"]) ids.push_back(p["partyId"].get<std::string>());
      const auto from = std::min(offset, total);
      const auto to = std::min(offset + limit, total);
      EXPECT_EQ(ids, std::vector<std::string>(expected.begin() + from, expected.begin() + to)) << target;
      EXPECT_EQ(body["hasMore"], to < total) << target;
    }
  }
}

TEST(PatientListPaging, PagesFollowTheOrderAndTotalOfLivePatientsThroughEveryChange) {
  TestService svc;
  const std::string tenant = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), tenant);
  set_role_permissions(svc, tenant, "cashier", {"party:read", "party:manage", "sync:read", "sync:write"});
  set_patient_scope(svc, tenant, "cashier", "own");
  SyncClient cashier(svc, svc.sign_in_employee(), tenant);

  std::vector<Known> patients;
  auto online = [&](const std::string& name, const std::string& phone) {
    Json body = {{"name", name}, {"age", 40}};
    if (!phone.empty()) body["phone"] = phone;
    auto r = svc.call("POST", kPatients, owner.session().headers(tenant), body.dump());
    ASSERT_EQ(r.status, 201) << r.body;
    patients.push_back({r.json()["patient"]["partyId"].get<std::string>(), name, phone});
  };
  auto pushed = [&](const std::string& name, const std::string& phone) {
    const std::string id = new_id();
    Json body = {{"name", name}, {"age", 40}};
    if (!phone.empty()) body["phone"] = phone;
    ASSERT_EQ(cashier.push_one(patient_create(id, body))["outcome"], "accepted");
    patients.push_back({id, name, phone, true});
  };
  // Equal keys (order by id), a name that is the start of another, case that folds, both scripts.
  for (const auto& [name, phone] :
       std::vector<std::pair<std::string, std::string>>{{"Sam", ""},
                                                        {"Sam Smith", "0599000001"},
                                                        {"sam", "0599000002"},
                                                        {"Omar", "0599000003"},
                                                        {"Omar", "0599000003"},
                                                        {"محمد خالد", "0599123456"},
                                                        {"Zed", ""},
                                                        {"Émile", "0598000004"}}) {
    online(name, phone);
  }
  for (const auto& [name, phone] : std::vector<std::pair<std::string, std::string>>{
           {"Sara", "0597000005"}, {"Omar", ""}, {"مريم", "0597000006"}, {"Sam", "0597000007"}}) {
    pushed(name, phone);
  }

  auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    for (const std::string q : {"", "sa", "059"}) {
      SCOPED_TRACE("q=" + q);
      expect_pages(svc, owner.session(), tenant, expected_ids(patients, false, q), q);
      expect_pages(svc, cashier.session(), tenant, expected_ids(patients, true, q), q);
    }
  };
  check("created");

  // Deleted online and pushed; renamed (a new place in the order, the same total).
  for (int index : {1, 4}) {
    auto r = svc.call("DELETE", std::string(kPatients) + "/" + patients[index].id,
                      owner.session().headers(tenant));
    ASSERT_EQ(r.status, 204) << r.body;
    patients[index].live = false;
  }
  ASSERT_EQ(cashier.push_one({"dental.patient.delete", {{"partyId", patients[9].id}}})["outcome"],
            "accepted");
  patients[9].live = false;
  ASSERT_EQ(owner.push_one(patient_update(patients[6].id, {{"name", "Aaron"}}))["outcome"], "accepted");
  patients[6].name = "Aaron";
  auto renamed = svc.call("PATCH", std::string(kPatients) + "/" + patients[10].id,
                          cashier.session().headers(tenant), Json{{"name", "Adam"}}.dump());
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  patients[10].name = "Adam";
  // A delete of a patient deleted already changes nothing.
  EXPECT_EQ(svc.call("DELETE", std::string(kPatients) + "/" + patients[1].id, owner.session().headers(tenant))
                .status,
            404);
  check("after deletes and renames");
}

}  // namespace
}  // namespace n6::test
