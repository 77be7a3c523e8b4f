/*
 * Rewrites Arabic-Indic and Extended Arabic-Indic digits as ASCII by matching their two-byte UTF-8
 * forms, without decoding any other text.
 */
#include "patients/patient_text.hpp"

#include "common/common.hpp"

namespace n6::service::patients {

std::string normalize_digits(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // Example: the bytes D9 A4 (U+0664) become '4'. A lead byte at the very end of the text is
      // copied unchanged.
      if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {  // U+0660–0669
        out.push_back(static_cast<char>('0' + (next - 0xA0)));
        ++i;
        continue;
      }
      if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {  // U+06F0–06F9
        out.push_back(static_cast<char>('0' + (next - 0xB0)));
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace n6::service::patients
