#pragma once
// Exact origin comparison for the application's own pages.
#include <string_view>

namespace n6::host {

// True when `uri` is on the application origin: same scheme, host and port (no prefix tricks such
// as "app://localhost.evil" or "app://localhost@evil").
bool is_app_origin(std::string_view uri);

}  // namespace n6::host
