#pragma once
// ASCII text helpers shared by the host's modules: case-insensitive comparison, lower-casing, trims.
#include <string>
#include <string_view>

namespace n6::host {

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view text);
// Without surrounding spaces and tabs (header values).
std::string_view trim_blanks(std::string_view text);
// Without any surrounding ASCII white space (space, tab, CR, LF, FF, VT).
std::string_view trim_space(std::string_view text);

}  // namespace n6::host
