#pragma once
// Where an api_request goes: the client's address reduced to a path and a query and put on the
// configured API base, whatever host the client wrote.
#include <string>
#include <string_view>

#include "../api_base.h"
#include "../result.h"

namespace n6::host {

struct RequestTarget {
  std::string url;   // absolute, on the API base, dot segments resolved
  std::string path;  // its path
};

// 1. An absolute URL gives its path and query (scheme, host, port, credentials, fragment dropped);
//    any other text is split at its first "?", and the path gets a leading "/" when it has none.
// 2. A leading "/api" is removed (an empty rest becomes "/", a rest without "/" gets one).
// 3. The trimmed origin followed by the path, with the query set on it.
// A path whose dot segments would lead out of the API base is refused like an unparsable URL.
Result<RequestTarget> build_request_target(const ApiBase& base, std::string_view client_url);

// Same scheme, host and port as the API base (ports compared with their defaults filled in).
bool is_api_origin(const ApiBase& base, std::string_view url);

}  // namespace n6::host
