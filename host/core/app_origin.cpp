/*
 * Parses with Boost.URL and requires scheme "app", host "localhost" in any letter case, no port
 * and no userinfo.
 */
#include "app_origin.h"

#include <boost/url/parse.hpp>

#include "app_identity.h"
#include "transport/header_rules.h"

namespace n6::host {

bool is_app_origin(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return false;
  return parsed->scheme() == kAppScheme && equals_ignoring_case(parsed->encoded_host(), kAppHost) &&
         !parsed->has_port() && !parsed->has_userinfo();
}

}  // namespace n6::host
