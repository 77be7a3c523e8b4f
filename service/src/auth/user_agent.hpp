// What a sign-in's user agent says about the device: its kind, operating system and
// browser, and a short label made of them. Read from fixed tables, so the stored values are
// always short names, never text copied from the request.
#pragma once

#include <string>
#include <string_view>

namespace n6::service::auth {

struct DeviceInfo {
  std::string device_type;  // "desktop", "mobile", "tablet" or "unknown"
  std::string os;           // "" when unknown
  std::string browser;      // "" when unknown
  std::string label;        // "Browser · OS", either alone, or "" when both are unknown
};

DeviceInfo describe_user_agent(std::string_view user_agent);

}  // namespace n6::service::auth
