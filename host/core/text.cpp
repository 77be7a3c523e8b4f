/*
 * Byte-wise ASCII helpers: only 'A' to 'Z' change case, and every other byte, non-ASCII included,
 * is left as it is.
 */
#include "text.h"

namespace n6::host {
namespace {

constexpr unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

std::string_view trim_of(std::string_view text, std::string_view blanks) {
  const auto begin = text.find_first_not_of(blanks);
  // All blanks, or empty text, gives an empty view.
  if (begin == std::string_view::npos) return {};
  // For " a b" followed by a tab, begin is 1 and the last non-blank is at 3, so the length is 3 -
  // 1 + 1 = 3, giving "a b".
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string to_lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (auto& c : lowered) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string_view trim_blanks(std::string_view text) {
  return trim_of(text, " \t");
}

std::string_view trim_space(std::string_view text) {
  return trim_of(text, " \t\r\n\f\v");
}

}  // namespace n6::host
