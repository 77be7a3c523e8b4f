#pragma once
// Character rules for methods, header names and header values.
#include <string_view>

#include "../text.h"

namespace n6::host {

// An HTTP token (RFC 9110 tchar), as methods and header names are: non-empty, no separators.
bool is_http_token(std::string_view text);
// A request header value: no control character other than tab, and no DEL.
bool is_request_header_value(std::string_view text);
// Visible ASCII and tab: how a response header value must look to be passed on as text.
bool is_visible_ascii(std::string_view text);

// Methods that never carry the CSRF header.
bool is_csrf_exempt_method(std::string_view method);

}  // namespace n6::host
