/*
 * Checks, case by case, that parse_start_options reads the automation flag and an invitation token
 * given as the next argument or after "=", drops a missing, empty or 513-character token, ignores
 * unknown flags, and keeps the arguments unchanged. It also checks that boot_page_url appends the
 * token percent-encoded.
 */
#include "start_options.h"

#include <gtest/gtest.h>

namespace n6::host {
namespace {

TEST(StartOptions, ReadsAutomationAndInvitation) {
  struct Case {
    std::vector<std::string> arguments;
    bool automation;
    std::optional<std::string> invitation;
  };
  const Case table[] = {
      {{"n6"}, false, std::nullopt},
      {{"n6", "--automation"}, true, std::nullopt},
      {{"n6", "--invitation", "abc"}, false, "abc"},
      {{"n6", "--invitation=abc", "--automation"}, true, "abc"},
      {{"n6", "--invitation"}, false, std::nullopt},                         // no token follows
      {{"n6", "--invitation", ""}, false, std::nullopt},                     // empty
      {{"n6", "--invitation", std::string(513, 't')}, false, std::nullopt},  // too long
      {{"n6", "--unknown", "x"}, false, std::nullopt},
  };
  for (const auto& c : table) {
    const auto options = parse_start_options(c.arguments);
    EXPECT_EQ(options.automation, c.automation);
    EXPECT_EQ(options.invitation, c.invitation);
    EXPECT_EQ(options.arguments, c.arguments);
  }
}

TEST(StartOptions, BootPageAddressCarriesTheEncodedToken) {
  EXPECT_EQ(boot_page_url(std::nullopt), "app://localhost/desktop.html");
  // Letters, digits and "-", "_", ".", "~" pass through unencoded.
  EXPECT_EQ(boot_page_url("tok-EN_1.~"), "app://localhost/desktop.html?invitation=tok-EN_1.~");
  // Characters that would end or extend the query are encoded.
  EXPECT_EQ(boot_page_url("a&b=c#d e/%"), "app://localhost/desktop.html?invitation=a%26b%3Dc%23d%20e%2F%25");
}

}  // namespace
}  // namespace n6::host
