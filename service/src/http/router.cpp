/*
 * Resolves a method and path to one registered route. add refuses a pattern whose shape equals one
 * already added for that method; match scans every route, keeps the most specific fitting route of
 * the method, collects each method that fits the path, then reads parameter values from the chosen
 * route.
 */
#include "http/router.hpp"

#include <algorithm>
#include <stdexcept>

namespace n6::service {

namespace {

bool is_parameter(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The pattern's shape: literals as they are, every parameter as one mark. Two patterns of
// one shape fit exactly the same paths.
std::vector<std::string> shape(const std::vector<std::string>& segments) {
  std::vector<std::string> out;
  for (const auto& segment : segments) out.push_back(is_parameter(segment) ? std::string("{}") : segment);
  return out;
}

// Segment counts must be equal, so "/a/{id}" fits "/a/7" but never "/a/7/x"; literals compare
// exactly, case included.
bool fits(const Route& route, const std::vector<std::string>& parts) {
  if (route.segments.size() != parts.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!is_parameter(route.segments[i]) && route.segments[i] != parts[i]) return false;
  return true;
}

// True when `a` is more specific than `b`: a literal at the leftmost segment where they differ.
bool more_specific(const Route& a, const Route& b) {
  // Both routes fit the same path, so where their shapes differ one side is a literal and the
  // other a parameter: "/roles/me" beats "/roles/{id}". Only equal shapes, which add refuses,
  // return false both ways.
  for (std::size_t i = 0; i < a.segments.size() && i < b.segments.size(); ++i) {
    bool a_literal = !is_parameter(a.segments[i]);
    bool b_literal = !is_parameter(b.segments[i]);
    if (a_literal != b_literal) return a_literal;
  }
  return false;
}

}  // namespace

// Empty pieces are dropped: "/auth//login/" gives ["auth", "login"], and "" or "/" gives none. The
// start <= size test keeps the piece after the final slash.
std::vector<std::string> Router::split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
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
  auto segments = split_path(pattern);
  const auto wanted = shape(segments);
  // Checked before the push, so a clash throws and leaves the table as it was; "/r/{id}" clashes
  // with "/r/{key}" but not with "/r/me".
  for (const auto& route : routes_)
    if (route.method == method && shape(route.segments) == wanted)
      throw std::logic_error("route " + method + " " + pattern + " clashes with " + route.method + " " +
                             route.pattern);
  routes_.push_back(Route{std::move(method), std::move(pattern), access, std::move(permission),
                          std::move(handler), std::move(segments)});
}

RouteMatch Router::match(const std::string& method, const std::string& path) const {
  RouteMatch result;
  const auto parts = split_path(path);
  // HEAD looks up GET routes, while allowed_methods still lists the registered method names.
  const std::string wanted = method == "HEAD" ? "GET" : method;
  for (const auto& route : routes_) {
    if (!fits(route, parts)) continue;
    if (route.method == wanted && (!result.route || more_specific(route, *result.route)))
      result.route = &route;
    if (std::find(result.allowed_methods.begin(), result.allowed_methods.end(), route.method) ==
        result.allowed_methods.end())
      result.allowed_methods.push_back(route.method);
  }
  // fits guarantees one route segment per path part; "{id}" becomes the key "id".
  if (result.route)
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (is_parameter(result.route->segments[i]))
        result.params[result.route->segments[i].substr(1, result.route->segments[i].size() - 2)] = parts[i];
  return result;
}

}  // namespace n6::service
