// A path parameter that names a row by its UUID: anything that is no UUID names nothing.
#pragma once

#include <string>

#include "common/security.hpp"
#include "http/request_context.hpp"

namespace n6::service::http {

// The parameter `name` in lower case; 404 "NOT_FOUND" with `missing` when it is no UUID.
inline std::string path_uuid(const RequestContext& ctx, const char* name, const char* missing) {
  const std::string& id = ctx.params.at(name);
  if (!security::is_uuid(id)) throw ApiError(404, "NOT_FOUND", missing);
  return to_lower_ascii(id);
}

}  // namespace n6::service::http
