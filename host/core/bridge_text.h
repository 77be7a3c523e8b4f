#pragma once
// The JSON text of what crosses to the page (command replies and events). Text that is not UTF-8
// (a folder name in another encoding, bytes from the network) is replaced, never thrown over: a
// throw on the main loop would end the program.
#include <nlohmann/json.hpp>

#include <string>

namespace n6::host {

std::string bridge_json_text(const nlohmann::json& value);

}  // namespace n6::host
