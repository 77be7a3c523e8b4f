/*
 * Checks is_app_origin against a table of URIs. The expected answers accept the app scheme with
 * host localhost in any letter case, with no port and no user part, and reject look-alike hosts,
 * other schemes and empty text.
 */
#include "app_origin.h"

#include <gtest/gtest.h>

namespace n6::host {
namespace {

TEST(AppOrigin, ComparesSchemeHostAndPortExactly) {
  const std::pair<const char*, bool> table[] = {
      {"app://localhost/desktop.html", true},
      {"app://localhost/assets/auth/Back.mp4?v=2", true},
      {"app://LOCALHOST/desktop.html", true},  // host names are case-insensitive
      {"app://localhost.evil/desktop.html", false},
      {"app://localhost@evil.example/desktop.html", false},
      {"app://evil@localhost/desktop.html", false},
      {"app://localhost:8080/desktop.html", false},
      {"https://localhost/desktop.html", false},
      {"http://app.localhost/desktop.html", false},
      {"https://example.org/app://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  // Streams the URI into each failure message so the failing row is named.
  for (const auto& [uri, expected] : table) EXPECT_EQ(is_app_origin(uri), expected) << uri;
}

}  // namespace
}  // namespace n6::host
