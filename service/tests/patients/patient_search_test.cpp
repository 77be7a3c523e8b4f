// The patient search cases shared with the client (contract/patientSearchCases.json), run over
// real HTTP on the store under test, and the migration step that rewrites search keys stored
// under an older rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "patients/patient_search.hpp"
#include "support/test_service.hpp"

namespace n6::test {
namespace {

constexpr const char* kPatients = "/api/v1/tenant/dental/patients";

// N6_CONTRACT_DIR is a compile-time path, so the test reads the same case file the client uses.
Json shared_cases() {
  std::ifstream in(N6_CONTRACT_DIR "/patientSearchCases.json");
  return Json::parse(in);
}

// Every byte is percent-encoded, letters included, so any UTF-8 text or reserved character reaches
// the server exactly. For example "é" (bytes C3 A9) becomes "?q=%C3%A9". The 4-byte buffer holds
// '%', two hex digits and the terminator.
std::string query_of(const std::string& text) {
  std::string out = "?q=";
  for (unsigned char c : text) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    out += escaped;
  }
  return out;
}

// The names come back in the order the list answered. A failed status is only an EXPECT, so the
// caller still gets the names of whatever body came back.
std::vector<std::string> names_found(TestService& svc, const Headers& headers, const std::string& query) {
  auto r = svc.call("GET", kPatients + query_of(query), headers);
  EXPECT_EQ(r.status, 200) << r.body;
  std::vector<std::string> names;
  const Json answer = r.json();
  for (const auto& p : answer["patients"]) names.push_back(p["name"].get<std::string>());
  return names;
}

// The case's own ids are sent, so patients have fixed ids. A null phone is left out of the body
// rather than sent as null.
void create_case_patients(TestService& svc, const Headers& headers, const Json& patients) {
  for (const auto& p : patients) {
    Json body = {{"id", p["id"]}, {"name", p["name"]}, {"age", 30}};
    if (p["phone"].is_string()) body["phone"] = p["phone"];
    auto r = svc.call("POST", kPatients, headers, body.dump());
    ASSERT_EQ(r.status, 201) << body.dump() << ": " << r.body;
  }
}

// Each search must return exactly the listed names, in the listed order.
TEST(PatientSearch, TheSharedCases) {
  const Json cases = shared_cases();
  TestService svc;
  const auto headers = svc.sign_in_owner().headers(svc.demo().dental_tenant_id);
  create_case_patients(svc, headers, cases["patients"]);
  for (const auto& search : cases["searches"]) {
    EXPECT_EQ(names_found(svc, headers, search["query"]), search["names"].get<std::vector<std::string>>())
        << search["case"].get<std::string>();
  }
}

TEST(PatientSearch, KeysStoredUnderAnOlderRuleAreWrittenAgain) {
  TestService svc;
  const auto headers = svc.sign_in_owner().headers(svc.demo().dental_tenant_id);
  create_case_patients(
      svc, headers,
      Json::array(
          {{{"id", "0190f000-0000-7000-8000-000000000021"}, {"name", "Émile Zola"}, {"phone", nullptr}},
           {{"id", "0190f000-0000-7000-8000-000000000022"}, {"name", "Adam"}, {"phone", nullptr}}}));
  auto& db = svc.app().database();
  // A key as an older rule wrote it: Latin-1 capitals kept.
  db.acquire()
      ->prepare("UPDATE dental_patients SET search_key = ? WHERE party_id = ?")
      .bind_all(std::string("Émile zola\n"), std::string("0190f000-0000-7000-8000-000000000021"))
      .run();
  // With the old key stored, a lower-case query no longer finds the patient. This shows that
  // search reads the stored key and does not recompute it from the name.
  EXPECT_TRUE(names_found(svc, headers, "émile").empty());

  // Rewrites the stored keys under the current rule, straight on the database and outside any
  // request.
  service::patients::rebuild_search_keys(db);
  // After the rebuild an upper-case query finds the patient, so the query is folded the same way
  // the key is.
  EXPECT_EQ(names_found(svc, headers, "ÉMILE"), std::vector<std::string>{"Émile Zola"});
  // An empty query lists both patients, in the order of their rebuilt keys.
  EXPECT_EQ(names_found(svc, headers, ""), (std::vector<std::string>{"Adam", "Émile Zola"}));
}

// Latin Extended-A capitals and "Ÿ" are lowered while "×" stays. Arabic-Indic and Extended
// Arabic-Indic digits both become ASCII 0–9.
TEST(PatientSearch, SearchFormOfTextsOutsideTheCases) {
  using service::patients::search_form;
  EXPECT_EQ(search_form("ĀĂĄĆ ĹĻĽ ŹŻŽ Ÿ ×"), "āăąć ĺļľ źżž ÿ ×");
  EXPECT_EQ(search_form("٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹"), "0123456789 0123456789");
  // Other scripts, three- and four-byte characters and broken UTF-8 pass through unchanged.
  EXPECT_EQ(search_form("ΣΑΡΑ 😀 \xC3"), "ΣΑΡΑ 😀 \xC3");
}

}  // namespace
}  // namespace n6::test
