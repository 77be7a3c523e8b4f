// Text rules of patients: digits typed in Arabic-Indic or Extended Arabic-Indic forms become
// ASCII digits (the search rule is in patient_search.hpp).
#pragma once

#include <string>

namespace n6::service::patients {

// `text` with every Arabic-Indic (U+0660–0669) and Extended Arabic-Indic (U+06F0–06F9) digit
// replaced by its ASCII digit.
std::string normalize_digits(const std::string& text);

}  // namespace n6::service::patients
