/*
 * Turns query parameters and body fields into typed values and builds the paged list body. A bad
 * value is refused with a validation error that names its field. page parses offset and limit
 * strictly as whole integers, refuses a negative offset and clamps limit into the range 1 to 100;
 * list_body then reports hasMore from that same page.
 */
#include "http/params.hpp"

#include <charconv>

namespace n6::service::params {

db::Page page(const HttpRequest& request) {
  auto parse_int = [](const std::string& name, const std::string& text) {
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12abc" parses 12 but leaves ptr short, so it is refused.
    // An empty value and an out-of-range value (ec set) are refused too.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
      throw validation_error(name + " must be an integer",
                             {{name, "invalid_type", name + " must be an integer"}});
    return value;
  };
  db::Page page;
  if (auto offset = request.query_param("offset")) {
    page.offset = parse_int("offset", *offset);
    if (page.offset < 0)
      throw validation_error("offset must be 0 or more",
                             {{"offset", "too_small", "offset must be 0 or more"}});
  }
  if (auto limit = request.query_param("limit")) {
    page.limit = parse_int("limit", *limit);
    // A bad limit is corrected rather than refused: 0 or -3 becomes 20, and 250 becomes 100.
    if (page.limit < 1) page.limit = 20;
    if (page.limit > 100) page.limit = 100;
  }
  return page;
}

bool flag(const HttpRequest& request, const std::string& name) {
  auto value = request.query_param(name);
  if (!value) return false;
  if (*value == "true") return true;
  if (*value == "false") return false;
  throw validation_error(name + " must be \"true\" or \"false\"",
                         {{name, "invalid_enum", "Expected true or false"}});
}

std::string search_text(const HttpRequest& request) {
  return trim(request.query_param("q").value_or(""));
}

std::optional<std::string> text(const Json& body, const std::string& name, std::vector<FieldError>& errors) {
  auto it = body.find(name);
  // An explicit null counts the same as an absent field and records no error.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    errors.push_back({name, "invalid_type", name + " must be a string"});
    return std::nullopt;
  }
  return it->get<std::string>();
}

void throw_if_any(const std::vector<FieldError>& errors) {
  if (!errors.empty()) throw validation_error(errors.front().message, errors);
}

Json list_body(const char* name, const db::ListResult& list, const db::Page& page) {
  // hasMore compares where this page ends with the total: offset 40 with 20 items of 65 gives 60 <
  // 65, so it is true.
  return {{name, list.items},
          {"total", list.total},
          {"offset", page.offset},
          {"limit", page.limit},
          {"hasMore", page.offset + static_cast<std::int64_t>(list.items.size()) < list.total}};
}

}  // namespace n6::service::params
