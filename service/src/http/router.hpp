// Route table: method + path pattern ("/tenant/roles/{id}") → handler, access level and
// required permission. Matching does not depend on the order of registration: where several
// patterns fit a path, the one with a literal segment where the others have a parameter wins
// (leftmost difference first); two patterns of one method that fit the same paths are refused
// when added.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/common.hpp"
#include "http/reply.hpp"

namespace n6::service {

struct RequestContext;

using Handler = std::function<Reply(RequestContext&)>;

// A handler that receives `context` (the service, or an area's state) as its first argument.
template <typename Context>
Handler with(Context& context, Reply (*handler)(Context&, RequestContext&)) {
  return [&context, handler](RequestContext& ctx) { return handler(context, ctx); };
}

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
  std::string permission;  // empty: access is enough; else needed whatever the access kind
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
  // Throws std::logic_error for a pattern that clashes with one added before.
  void add(std::string method, std::string pattern, Access access, std::string permission, Handler handler);
  // `path` is relative to the API version ("/auth/login"). HEAD matches GET routes.
  RouteMatch match(const std::string& method, const std::string& path) const;
  const std::vector<Route>& routes() const { return routes_; }

  static std::vector<std::string> split_path(const std::string& path);

 private:
  std::vector<Route> routes_;
};

}  // namespace n6::service
