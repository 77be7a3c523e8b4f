// api_request.
#include "../transport/api_request.h"
#include "command_table.h"

namespace n6::host {

// The handler moves the reply into run_api_request, which then owns answering it; the handler
// never replies itself.
std::vector<CommandSpec> transport_commands() {
  return {{"api_request",
           "allow-api-request",
           CommandKind::asynchronous,
           {{"request", ArgType::object}},
           [](HostState& state, const Json& args, CommandReply reply) {
             run_api_request(state, args.at("request"), std::move(reply));
           }}};
}

}  // namespace n6::host
