// session_status, session_clear.
#include "../session/session_store.h"
#include "command_table.h"

namespace n6::host {

std::vector<CommandSpec> session_commands() {
  std::vector<CommandSpec> table;
  table.push_back({"session_status",
                   "allow-session-status",
                   CommandKind::asynchronous,
                   {},
                   [](HostState& state, const Json&, CommandReply reply) {
                     const SessionStatus status = session_status(state);
                     Json readable = Json::object();
                     for (const auto& [name, value] : status.readable_cookies) readable[name] = value;
                     reply(Json{{"hasSession", status.has_session},
                                {"hasCsrf", status.has_csrf},
                                {"readableCookies", std::move(readable)}});
                   }});
  table.push_back({"session_clear",
                   "allow-session-clear",
                   CommandKind::asynchronous,
                   {},
                   [](HostState& state, const Json&, CommandReply reply) {
                     clear_session(state);
                     reply(Json(nullptr));
                   }});
  return table;
}

}  // namespace n6::host
