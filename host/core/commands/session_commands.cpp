// session_status, session_clear.
#include "command_table.h"

namespace n6::host {

std::vector<CommandSpec> session_commands() {
  return {unavailable_command("session_status", "allow-session-status", CommandKind::asynchronous),
          unavailable_command("session_clear", "allow-session-clear", CommandKind::asynchronous)};
}

}  // namespace n6::host
