// What a patient search compares and in which order it answers, the same rule the client's
// patient directory applies to the replica (contract/patientSearchCases.json holds the cases both
// run):
// - the search form of a text: digits of both Arabic scripts (U+0660–0669, U+06F0–06F9) become
//   ASCII digits, and upper-case letters of Basic Latin, Latin-1 and Latin Extended-A become their
//   lower-case letter (İ becomes a plain i); every other character stays as it is;
// - a patient matches when the search form of its name or of its phone contains the search form
//   of the trimmed query, each field on its own;
// - patients are ordered by their search key (search form of the name, a line break, search form
//   of the phone) in code-point order, which is the byte order of its UTF-8, then by id.
#pragma once

#include <string>
#include <string_view>

namespace n6::service::db {
class Database;
}

namespace n6::service::patients {

std::string search_form(std::string_view text);

// The text a patient is found and ordered by.
std::string search_key(std::string_view name, std::string_view phone);

// The condition on a row of dental_patients that finds a query's search form `form`; it binds
// one parameter, the LIKE pattern of `form` (db::like_pattern). A form without a line break can
// only match inside one field of the key, so the whole key is searched; a form holding one is
// looked for in the name's part of the key alone (the key ends with the phone's form, which has
// as many characters as the stored phone, and a phone holds digits only).
std::string search_condition(std::string_view form);

// Writes every patient's search key again from its name and phone (a migration step: keys stored
// under an older rule).
void rebuild_search_keys(db::Database& db);

}  // namespace n6::service::patients
