// Small conversions between stored columns and JSON, shared by the repositories.
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"
#include "db/database.hpp"

namespace n6::service::db {

inline Json parse_json_column(const std::string& text, Json fallback) {
  auto value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A LIKE pattern that matches `q` literally anywhere (escape character '\').
inline std::string like_pattern(const std::string& q) {
  std::string out = "%";
  for (char c : q) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

inline Json opt_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An optional millisecond column as ISO text or null.
inline Json opt_time(const Statement& stmt, int column) {
  return stmt.is_null(column) ? Json(nullptr) : Json(iso_time(stmt.int64(column)));
}

}  // namespace n6::service::db
