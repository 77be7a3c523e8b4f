/*
 * Dumps JSON compactly, replacing invalid UTF-8 instead of throwing.
 */
#include "bridge_text.h"

namespace n6::host {

std::string bridge_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace n6::host
