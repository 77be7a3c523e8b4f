// What a handler returns: status, JSON body and extra headers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/common.hpp"

namespace n6::service {

struct Reply {
  int status = 200;
  Json body = Json::object();
  bool no_body = false;  // 204 and the like
  std::vector<std::pair<std::string, std::string>> headers;
};

inline Reply ok(Json body) {
  return Reply{200, std::move(body), false, {}};
}

// 201: what a create made.
inline Reply created(Json body) {
  return Reply{201, std::move(body), false, {}};
}

// 204: done, nothing to answer (a delete).
inline Reply no_content() {
  return Reply{204, Json::object(), true, {}};
}

}  // namespace n6::service
