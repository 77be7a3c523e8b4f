#pragma once
// The host's command line: `--automation` (WebDriver may control the window) and
// `--invitation TOKEN` (open the boot page on the invitation screen).
#include <optional>
#include <string>
#include <vector>

namespace n6::host {

inline constexpr std::size_t kMaxInvitationTokenLength = 512;

struct StartOptions {
  bool automation = false;
  std::optional<std::string> invitation;  // 1 to 512 characters
  std::vector<std::string> arguments;     // the whole command line, for a restart
};

// Unknown arguments are ignored; an invitation token that is empty or too long is dropped.
StartOptions parse_start_options(const std::vector<std::string>& arguments);

// The boot page address, with `?invitation=` and the percent-encoded token when there is one.
std::string boot_page_url(const std::optional<std::string>& invitation);

}  // namespace n6::host
