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

}  // namespace n6::service
