// api_request.
#include "command_table.h"

namespace n6::host {

std::vector<CommandSpec> transport_commands() {
  return {unavailable_command("api_request", "allow-api-request", CommandKind::asynchronous)};
}

}  // namespace n6::host
