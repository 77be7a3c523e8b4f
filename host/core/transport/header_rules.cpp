/*
 * Byte checks for methods, header names and header values; each walks the text once and fails on
 * the first byte outside its set.
 */
#include "header_rules.h"

#include <string>

namespace n6::host {
namespace {

bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (const unsigned char c : text) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

bool is_request_header_value(std::string_view text) {
  for (const unsigned char c : text) {
    // Bytes 0x80 and above pass here, unlike in is_visible_ascii, so non-ASCII values may be sent.
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool is_visible_ascii(std::string_view text) {
  for (const unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c >= 0x7f) return false;
  }
  return true;
}

bool is_csrf_exempt_method(std::string_view method) {
  // Case-sensitive: "get" is not exempt.
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

}  // namespace n6::host
