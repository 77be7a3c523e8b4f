// Text rules of patients: digits typed in Arabic-Indic or Extended Arabic-Indic forms become
// ASCII digits, and the search key that list searches match against.
#pragma once

#include <string>

namespace n6::service::patients {

// `text` with every Arabic-Indic (U+0660–0669) and Extended Arabic-Indic (U+06F0–06F9) digit
// replaced by its ASCII digit.
std::string normalize_digits(const std::string& text);

// What a search query and a stored patient are compared in: ASCII letters in lower case and
// ASCII digits (other letters, Arabic among them, are kept as they are).
std::string search_form(const std::string& text);

// The text a patient is found by: the search form of its name and of its phone.
std::string search_key(const std::string& name, const std::string& phone);

}  // namespace n6::service::patients
