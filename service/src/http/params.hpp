// Reading query parameters and body fields the way every handler does, and the list body.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "db/paging.hpp"
#include "http/http_types.hpp"

namespace n6::service::params {

// offset/limit of a list: offset ≥ 0 (else 400), limit default 20, at most 100, below 1 → 20.
db::Page page(const HttpRequest& request);
// An optional "true"/"false" query parameter (400 otherwise); false when absent.
bool flag(const HttpRequest& request, const std::string& name);
// The trimmed `q` search text ("" when absent).
std::string search_text(const HttpRequest& request);
// An optional text field of a body; a value of another type is added to `errors`.
std::optional<std::string> text(const Json& body, const std::string& name, std::vector<FieldError>& errors);
// Throws the validation error of the first of `errors` (with all of them) when there are any.
void throw_if_any(const std::vector<FieldError>& errors);

// {name: items, total, offset, limit, hasMore}.
Json list_body(const char* name, const db::ListResult& list, const db::Page& page);

}  // namespace n6::service::params
