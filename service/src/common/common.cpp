/*
 * Converts between millisecond instants and ISO 8601 text, and supplies small string helpers.
 * Formatting always writes UTC with three fraction digits. Parsing is strict: it reads fixed-width
 * fields in order, rejects any trailing text, and only then checks ranges and the calendar before
 * converting with timegm.
 */
#include "common/common.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace n6::service {

std::string iso_time(TimeMs ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so -1 ms first gives 0 s and -1 ms, and this step turns that
  // into -1 s and 999 ms, which prints as 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

namespace {

// Reads exactly `count` digits at `pos`; advances `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  // Checks that the field fits before reading, so a short text fails instead of reading past its
  // end.
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect_char(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<TimeMs> parse_iso_time(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, pos, 4, year) || !expect_char(text, pos, '-') || !read_digits(text, pos, 2, month) ||
      !expect_char(text, pos, '-') || !read_digits(text, pos, 2, day))
    return std::nullopt;
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  if (!read_digits(text, pos, 2, hour) || !expect_char(text, pos, ':') ||
      !read_digits(text, pos, 2, minute) || !expect_char(text, pos, ':') ||
      !read_digits(text, pos, 2, second))
    return std::nullopt;
  int millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond the third are consumed but ignored, which truncates rather than rounds.
      if (digits < 3) millis = millis * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Pads short fractions: ".1" becomes 100 ms and ".12" becomes 120 ms.
    for (std::size_t i = digits; i < 3; ++i) millis *= 10;
  }
  int offset_minutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    // The offset must be in the colon form ±HH:MM, so "+0300" fails.
    if (!read_digits(text, pos, 2, oh) || !expect_char(text, pos, ':') || !read_digits(text, pos, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  static const int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // A leap second such as :60 is rejected.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // February gets 29 days only in leap years: 2024-02-29 passes, while 2023-02-29 and 1900-02-29
  // fail.
  if (day > days_in_month[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  const TimeMs seconds = static_cast<TimeMs>(timegm(&tm));
  // The offset is subtracted to reach UTC: 13:20:30.1+03:00 gives the instant 10:20:30.100Z.
  return (seconds - static_cast<TimeMs>(offset_minutes) * 60) * 1000 + millis;
}

std::size_t utf8_length(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string to_lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const char* ws = " \t\r\n\f\v";
  auto start = text.find_first_not_of(ws);
  // Empty or all-whitespace text gives an empty string.
  if (start == std::string::npos) return {};
  auto end = text.find_last_not_of(ws);
  return text.substr(start, end - start + 1);
}

}  // namespace n6::service
