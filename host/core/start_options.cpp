/*
 * Turns the command line into start options and builds the boot page address from an invitation
 * token.
 */
#include "start_options.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include "app_identity.h"

namespace n6::host {
namespace {

std::string percent_encode(const std::string& text) {
  // Only unreserved characters stay literal, so '&', '=' or '#' in a token cannot split the query.
  return boost::urls::encode(text, boost::urls::unreserved_chars);
}

}  // namespace

StartOptions parse_start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  options.arguments = arguments;
  // Index 0 is the program path and is skipped.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> token;
    if (argument == "--automation") {
      options.automation = true;
    } else if (argument == "--invitation" && i + 1 < arguments.size()) {
      token = arguments[++i];
    } else if (argument.starts_with("--invitation=")) {
      token = argument.substr(std::string("--invitation=").size());
    }
    // A valid token replaces an earlier one, while an empty or over-long one leaves an earlier
    // valid token in place. A bare `--invitation` as the last argument is ignored.
    if (token && !token->empty() && token->size() <= kMaxInvitationTokenLength) options.invitation = token;
  }
  return options;
}

std::string boot_page_url(const std::optional<std::string>& invitation) {
  std::string url(kBootPageUrl);
  if (invitation) url += "?invitation=" + percent_encode(*invitation);
  return url;
}

}  // namespace n6::host
