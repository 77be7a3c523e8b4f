// One page of a list and its total, from one query written once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.hpp"
#include "db/database.hpp"

namespace n6::service::db {

struct Page {
  std::int64_t offset = 0;
  std::int64_t limit = 20;
};

struct ListResult {
  Json items = Json::array();
  std::int64_t total = 0;
};

// Counts the rows of `from_where` ("FROM … WHERE …") and reads one page of them:
//   SELECT COUNT(*) <from_where>
//   SELECT <columns> <from_where> ORDER BY <order_by> LIMIT ? OFFSET ?
// `args` bind the placeholders of `from_where` in both; `row` turns a row into an item.
// The fragments are the caller's SQL text, never input.
template <typename RowFn, typename... Args>
ListResult fetch_page(Connection& conn, std::string_view columns, std::string_view from_where,
                      std::string_view order_by, const Page& page, RowFn&& row, const Args&... args) {
  ListResult out;
  {
    auto stmt = conn.prepare("SELECT COUNT(*) " + std::string(from_where));
    stmt.bind_all(args...);
    stmt.step();
    out.total = stmt.int64(0);
  }
  if (out.total == 0 || page.offset >= out.total) return out;
  auto stmt = conn.prepare("SELECT " + std::string(columns) + " " + std::string(from_where) + " ORDER BY " +
                           std::string(order_by) + " LIMIT ? OFFSET ?");
  stmt.bind_all(args..., page.limit, page.offset);
  while (stmt.step()) out.items.push_back(row(stmt));
  return out;
}

}  // namespace n6::service::db
