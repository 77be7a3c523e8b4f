/*
 * Matches requests against routes in registration order by comparing path segments, where a
 * "{name}" segment captures the part at its position. A path that fits only routes of other
 * methods still returns their methods, so an unknown path can be told apart from a wrong method.
 */
#include "router.hpp"

#include <algorithm>

namespace n6::service {

std::vector<std::string> Router::split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty segments are dropped: "/a//b/" gives ["a","b"], and "" or "/" gives none.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void Router::add(std::string method, std::string pattern, Access access, std::string permission,
                 Handler handler) {
  // pattern is copied rather than moved because split_path(pattern) reads it in the same
  // initializer.
  Route route{std::move(method),  pattern, access, std::move(permission), std::move(handler),
              split_path(pattern)};
  routes_.push_back(std::move(route));
}

namespace {
bool match_segments(const Route& route, const std::vector<std::string>& parts,
                    std::map<std::string, std::string>& params) {
  if (route.segments.size() != parts.size()) return false;
  std::map<std::string, std::string> captured;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& seg = route.segments[i];
    // "{}" has no name, so it is compared literally.
    if (seg.size() > 2 && seg.front() == '{' && seg.back() == '}') {
      captured[seg.substr(1, seg.size() - 2)] = parts[i];
    } else if (seg != parts[i]) {
      return false;
    }
  }
  // params is replaced only on a full match, so a failed route leaves no partial captures.
  params = std::move(captured);
  return true;
}
}  // namespace

RouteMatch Router::match(const std::string& method, const std::string& path) const {
  RouteMatch result;
  const auto parts = split_path(path);
  const std::string wanted = method == "HEAD" ? "GET" : method;
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    if (!match_segments(route, parts, params)) continue;
    // The first matching route registered for the method wins. Later matches only add their
    // methods to allowed_methods.
    if (route.method == wanted && !result.route) {
      result.route = &route;
      result.params = std::move(params);
    }
    if (std::find(result.allowed_methods.begin(), result.allowed_methods.end(), route.method) ==
        result.allowed_methods.end())
      result.allowed_methods.push_back(route.method);
  }
  return result;
}

}  // namespace n6::service
