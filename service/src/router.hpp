// Route table: method + path pattern ("/tenant/roles/{id}") → handler, access
// level and required permission.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"

namespace n6::service {

struct RequestContext;

struct Reply {
  int status = 200;
  Json body = Json::object();
  bool no_body = false;  // 204 and the like
  std::vector<std::pair<std::string, std::string>> headers;
};

using Handler = std::function<Reply(RequestContext&)>;

enum class Access {
  Public,           // no session needed (sign-in, invitation, health, templates)
  OptionalSession,  // works without a session; with one, behaves like Session (logout)
  Session,          // a valid session
  Tenant,           // a valid session and membership of X-Tenant-Id
};

struct Route {
  std::string method;
  std::string pattern;
  Access access = Access::Session;
  std::string permission;  // empty: membership is enough
  Handler handler;
  std::vector<std::string> segments;
};

struct RouteMatch {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  std::vector<std::string> allowed_methods;  // when the path matched under other methods
};

class Router {
 public:
  void add(std::string method, std::string pattern, Access access, std::string permission, Handler handler);
  // `path` is relative to the API version ("/auth/login"). HEAD matches GET routes.
  RouteMatch match(const std::string& method, const std::string& path) const;
  const std::vector<Route>& routes() const { return routes_; }

  static std::vector<std::string> split_path(const std::string& path);

 private:
  std::vector<Route> routes_;
};

}  // namespace n6::service
