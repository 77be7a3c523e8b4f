/*
 * Checks parse_api_base, the cookie Domain and Secure attribute helpers, and
 * api_origin_setting_text against fixed inputs. A parameterised table pairs each setting text with
 * its expected base URL, host and both attribute strings. Separate tests cover text that is
 * refused, the trimmed origin kept on the result, and which environment values fall back to the
 * built-in base.
 */
#include "api_base.h"

#include <gtest/gtest.h>

#include "app_identity.h"

namespace n6::host {
namespace {

// Expected outputs for one setting; an empty attribute string means the attribute is left off the
// cookie.
struct ApiBaseCase {
  const char* setting;
  const char* base_url;
  const char* host;
  const char* domain;
  const char* secure;
};

class ApiBaseTable : public ::testing::TestWithParam<ApiBaseCase> {};

TEST_P(ApiBaseTable, DerivesBaseAndCookieAttributes) {
  const auto& c = GetParam();
  const auto base = parse_api_base(c.setting);
  ASSERT_TRUE(base.has_value()) << c.setting;
  EXPECT_EQ(base->base_url, c.base_url);
  EXPECT_EQ(base->host, c.host);
  EXPECT_EQ(cookie_domain_attribute(*base), c.domain);
  EXPECT_EQ(cookie_secure_attribute(*base), c.secure);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ApiBaseTable,
    ::testing::Values(
        ApiBaseCase{"http://localhost:8080/api///", "http://localhost:8080/api/", "localhost", "", ""},
        ApiBaseCase{"https://clinic.example.org/api", "https://clinic.example.org/api/", "clinic.example.org",
                    "; Domain=clinic.example.org", "; Secure"},
        ApiBaseCase{"http://127.0.0.1:5000/api", "http://127.0.0.1:5000/api/", "127.0.0.1", "", ""},
        ApiBaseCase{"https://[::1]:8443/api/", "https://[::1]:8443/api/", "::1", "", "; Secure"},
        ApiBaseCase{"http://10.1.2.3/api", "http://10.1.2.3/api/", "10.1.2.3", "; Domain=10.1.2.3", ""},
        // Host and scheme are normalised to lower case.
        ApiBaseCase{"HTTPS://Clinic.Example.ORG/api", "https://clinic.example.org/api/", "clinic.example.org",
                    "; Domain=clinic.example.org", ""}));

TEST(ApiBase, SecureFollowsTheTrimmedTextNotTheParsedScheme) {
  // The upper-case form parses as https but the text does not begin with "https://".
  const auto base = parse_api_base("HTTPS://clinic.example.org/api");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->scheme, "https");
  EXPECT_EQ(cookie_secure_attribute(*base), "");
}

// Empty text, text without a scheme or host, and a host containing a space all give nullopt.
TEST(ApiBase, RejectsTextThatIsNoUrl) {
  for (const char* setting :
       {"", "not a url", "/api", "clinic.example.org/api", "http://", "http://exa mple.org/api"}) {
    EXPECT_FALSE(parse_api_base(setting).has_value()) << setting;
  }
}

// trimmed_origin drops the trailing slashes, while path ends in exactly one.
TEST(ApiBase, KeepsTheTrimmedOriginText) {
  const auto base = parse_api_base("https://clinic.example.org/api//");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->trimmed_origin, "https://clinic.example.org/api");
  EXPECT_EQ(base->path, "/api/");
}

// A null pointer and byte sequences that are not valid UTF-8 fall back to kBuiltInApiBase; valid
// non-ASCII text is returned unchanged.
TEST(ApiBase, EnvironmentValueIsUsedOnlyWhenPresentAndValidUnicode) {
  EXPECT_EQ(api_origin_setting_text("http://127.0.0.1:1/api"), "http://127.0.0.1:1/api");
  EXPECT_EQ(api_origin_setting_text("http://عيادة.example/api"), "http://عيادة.example/api");
  EXPECT_EQ(api_origin_setting_text(nullptr), kBuiltInApiBase);
  // 0xff and 0xfe never occur in UTF-8.
  EXPECT_EQ(api_origin_setting_text("http://\xff\xfe/api"), kBuiltInApiBase);
  EXPECT_EQ(api_origin_setting_text("http://\xc0\xaf/api"), kBuiltInApiBase);      // overlong "/"
  EXPECT_EQ(api_origin_setting_text("http://\xed\xa0\x80/api"), kBuiltInApiBase);  // surrogate
}

}  // namespace
}  // namespace n6::host
