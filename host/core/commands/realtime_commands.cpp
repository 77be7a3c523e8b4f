// realtime_connect, realtime_disconnect.
#include "command_table.h"

namespace n6::host {

std::vector<CommandSpec> realtime_commands() {
  return {unavailable_command("realtime_connect", "allow-realtime-connect", CommandKind::asynchronous),
          unavailable_command("realtime_disconnect", "allow-realtime-disconnect", CommandKind::asynchronous)};
}

}  // namespace n6::host
