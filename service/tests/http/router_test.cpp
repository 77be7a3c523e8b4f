// The route table, query parameters and cookies.
#include <gtest/gtest.h>

#include "http/cookies.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "http/router.hpp"

namespace n6::service {
namespace {

// The GET pattern also answers HEAD. A path that fits only another method's pattern gives no route
// and lists that method. A path with an extra segment matches nothing. "/tenant/roles/" still
// reaches the GET route, since only GET patterns are tried for a GET.
TEST(Router, MatchesPatternsAndReportsOtherMethods) {
  Router router;
  router.add("GET", "/tenant/roles", Access::Tenant, "", [](RequestContext&) { return Reply{}; });
  router.add("PATCH", "/tenant/roles/{id}", Access::Tenant, "", [](RequestContext&) { return Reply{}; });
  auto m = router.match("PATCH", "/tenant/roles/abc");
  ASSERT_NE(m.route, nullptr);
  EXPECT_EQ(m.params["id"], "abc");
  EXPECT_NE(router.match("HEAD", "/tenant/roles").route, nullptr);
  auto wrong = router.match("DELETE", "/tenant/roles/abc");
  EXPECT_EQ(wrong.route, nullptr);
  // Only the PATCH pattern has the three segments of this path, so only PATCH is offered. The
  // two-segment GET route does not fit it.
  EXPECT_EQ(wrong.allowed_methods, std::vector<std::string>{"PATCH"});
  EXPECT_EQ(router.match("GET", "/tenant/roles/abc/def").route, nullptr);
  EXPECT_NE(router.match("GET", "/tenant/roles/").route, nullptr);
}

// An absent, zero or negative limit falls back to 20 rather than failing, and a limit above 100 is
// cut to 100. A bad offset is refused instead: negative, exponent notation, or too large for the
// integer type.
TEST(HttpUtil, PagingFollowsTheContract) {
  auto page_of = [](std::vector<std::pair<std::string, std::string>> query) {
    HttpRequest r;
    r.query = std::move(query);
    return params::page(r);
  };
  EXPECT_EQ(page_of({}).offset, 0);
  EXPECT_EQ(page_of({}).limit, 20);
  EXPECT_EQ(page_of({{"limit", "0"}}).limit, 20);
  EXPECT_EQ(page_of({{"limit", "-5"}}).limit, 20);
  EXPECT_EQ(page_of({{"limit", "101"}}).limit, 100);
  EXPECT_EQ(page_of({{"limit", "7"}, {"offset", "3"}}).offset, 3);
  EXPECT_THROW(page_of({{"offset", "-1"}}), ApiError);
  EXPECT_THROW(page_of({{"limit", "ten"}}), ApiError);
  EXPECT_THROW(page_of({{"offset", "1e3"}}), ApiError);
  EXPECT_THROW(page_of({{"offset", "99999999999999999999999"}}), ApiError);
}

// Each Cookie header is searched, and a value in double quotes comes back without them. A name
// found in no header gives a false result.
TEST(HttpUtil, ReadsCookiesFromEveryCookieHeader) {
  HttpRequest r;
  r.headers = {{"cookie", "a=1; orvane_csrf=xyz"}, {"cookie", "orvane_session=\"tok\""}};
  EXPECT_EQ(cookies::read(r, "orvane_csrf"), "xyz");
  EXPECT_EQ(cookies::read(r, "orvane_session"), "tok");
  EXPECT_FALSE(cookies::read(r, "missing"));
}

// The tag comes back in the reply body, so tag_of can tell which of several routes a match chose.
Handler tagged(std::string tag) {
  return [tag](RequestContext&) { return ok({{"tag", tag}}); };
}

// Runs the matched handler on a context over an empty request and reads the tag from its body. No
// match gives "none".
std::string tag_of(const RouteMatch& m) {
  if (!m.route) return "none";
  HttpRequest request;
  RequestContext ctx(request);
  return m.route->handler(ctx).body.value("tag", "");
}

// Both registration orders are tried, so a pass shows that precedence comes from the shape of the
// patterns and not from the order they were added in.
TEST(Router, LiteralSegmentsWinWhateverTheOrderOfRegistration) {
  for (bool literal_first : {true, false}) {
    SCOPED_TRACE(literal_first ? "literal first" : "parameter first");
    Router router;
    auto literal = [&] {
      router.add("GET", "/tenant/roles/archived", Access::Tenant, "", tagged("literal"));
    };
    auto parameter = [&] {
      router.add("GET", "/tenant/roles/{id}", Access::Tenant, "", tagged("parameter"));
    };
    auto left = [&] { router.add("GET", "/{kind}/items/x", Access::Tenant, "", tagged("left parameter")); };
    auto right = [&] { router.add("GET", "/y/items/{id}", Access::Tenant, "", tagged("left literal")); };
    if (literal_first) {
      // The comma operator runs the adds left to right, in the order this branch names.
      literal(), parameter(), right(), left();
    } else {
      parameter(), literal(), left(), right();
    }
    EXPECT_EQ(tag_of(router.match("GET", "/tenant/roles/archived")), "literal");
    auto other = router.match("GET", "/tenant/roles/abc");
    EXPECT_EQ(tag_of(other), "parameter");
    EXPECT_EQ(other.params["id"], "abc");
    // The leftmost difference decides.
    EXPECT_EQ(tag_of(router.match("GET", "/y/items/x")), "left literal");
    // "z" fits only "{kind}" in the first segment, so only the left-parameter route can take this
    // path.
    EXPECT_EQ(tag_of(router.match("GET", "/z/items/x")), "left parameter");
  }
}

// Two patterns with the same method and the same shape collide whatever their parameter names or
// access levels are. The clash is raised as std::logic_error when the second pattern is added.
TEST(Router, PatternsThatFitTheSamePathsAreRefusedWhenAdded) {
  Router router;
  router.add("GET", "/tenant/roles/{id}", Access::Tenant, "", tagged("a"));
  EXPECT_THROW(router.add("GET", "/tenant/roles/{roleId}", Access::Tenant, "", tagged("b")),
               std::logic_error);
  EXPECT_THROW(router.add("GET", "/tenant/roles/{id}", Access::Session, "", tagged("c")), std::logic_error);
  // Another method, or another shape, is fine.
  router.add("PATCH", "/tenant/roles/{roleId}", Access::Tenant, "", tagged("d"));
  // This pattern differs in shape from "a", with a parameter where "a" has the literal "roles". It
  // is accepted, and at 101 the literal still wins for "/tenant/roles/1".
  router.add("GET", "/tenant/{section}/{id}", Access::Tenant, "", tagged("e"));
  EXPECT_EQ(tag_of(router.match("GET", "/tenant/roles/1")), "a");
  EXPECT_EQ(tag_of(router.match("GET", "/tenant/members/1")), "e");
}

}  // namespace
}  // namespace n6::service
