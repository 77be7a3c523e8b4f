// The route table, query parameters and cookies.
#include <gtest/gtest.h>

#include "http/cookies.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "http/router.hpp"

namespace n6::service {
namespace {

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
  EXPECT_EQ(wrong.allowed_methods, std::vector<std::string>{"PATCH"});
  EXPECT_EQ(router.match("GET", "/tenant/roles/abc/def").route, nullptr);
  EXPECT_NE(router.match("GET", "/tenant/roles/").route, nullptr);
}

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

TEST(HttpUtil, ReadsCookiesFromEveryCookieHeader) {
  HttpRequest r;
  r.headers = {{"cookie", "a=1; orvane_csrf=xyz"}, {"cookie", "orvane_session=\"tok\""}};
  EXPECT_EQ(cookies::read(r, "orvane_csrf"), "xyz");
  EXPECT_EQ(cookies::read(r, "orvane_session"), "tok");
  EXPECT_FALSE(cookies::read(r, "missing"));
}

}  // namespace
}  // namespace n6::service
