#pragma once
// What the host reads from a Set-Cookie header: the name, the value and whether it deletes.
#include <optional>
#include <string>
#include <string_view>

namespace n6::host {

struct SetCookie {
  std::string name;
  std::string value;
  bool deletion = false;
};

// The text is split at ";". The first part is "name=value" (both trimmed); without "=" the header
// is ignored (nullopt). The cookie deletes when a later part, trimmed and lower-cased, begins with
// "max-age=0" or is "max-age=" followed by a value that trims to "0". Nothing else is looked at.
std::optional<SetCookie> parse_set_cookie(std::string_view header);

}  // namespace n6::host
