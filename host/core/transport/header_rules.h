#pragma once
// Character rules for methods, header names and header values.
#include <string_view>

namespace n6::host {

// An HTTP token (RFC 9110 tchar), as methods and header names are: non-empty, no separators.
bool is_http_token(std::string_view text);
// A request header value: no control character other than tab, and no DEL.
bool is_request_header_value(std::string_view text);
// Visible ASCII and tab: how a response header value must look to be passed on as text.
bool is_visible_ascii(std::string_view text);

// Methods that never carry the CSRF header.
bool is_csrf_exempt_method(std::string_view method);

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view text);

}  // namespace n6::host
