// realtime_connect, realtime_disconnect.
#include "../realtime/realtime_control.h"
#include "command_table.h"

namespace n6::host {

// Both commands are asynchronous, so the dispatcher hands them to its executor and they run off
// the main thread.
std::vector<CommandSpec> realtime_commands() {
  std::vector<CommandSpec> table;
  table.push_back({"realtime_connect",
                   "allow-realtime-connect",
                   CommandKind::asynchronous,
                   {{"tenantId", ArgType::text}},
                   [](HostState& state, const Json& args, CommandReply reply) {
                     // connect_realtime's value is sent back as the JSON reply, and its error text
                     // as the refusal.
                     auto connection = connect_realtime(state, args.at("tenantId").get<std::string>());
                     if (!connection) return reply(Failure{connection.error()});
                     reply(Json(connection.value()));
                   }});
  table.push_back({"realtime_disconnect",
                   "allow-realtime-disconnect",
                   CommandKind::asynchronous,
                   {},
                   [](HostState& state, const Json& args, CommandReply reply) {
                     // With a connection id only that connection ends; without one, whatever runs.
                     if (args.contains("connectionId") && args.at("connectionId").is_string())
                       stop_realtime_connection(state, args.at("connectionId").get<std::string>());
                     else
                       stop_realtime(state);
                     // Both branches answer null. A connectionId that is present but not a string
                     // falls through to stopping whatever runs.
                     reply(Json(nullptr));
                   }});
  return table;
}

}  // namespace n6::host
