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
                     // Each readable cookie is copied into a JSON object keyed by its name, so the
                     // reply is always an object, even when it is empty.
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
                   [](HostState& state, const Json& args, CommandReply reply) {
                     // {"sessionEpoch": N} clears only the session that a refusal of epoch N was
                     // about, and answers whether it did; without it (sign-out) it always clears.
                     const auto epoch = args.is_object() ? args.find("sessionEpoch") : args.end();
                     // Args that are not an object, or a sessionEpoch that is missing or null,
                     // take the unconditional sign-out path below.
                     if (args.is_object() && epoch != args.end() && !epoch->is_null()) {
                       // For parsed JSON, is_number_unsigned is false for negative numbers and for
                       // floats such as 3.0, so both are refused with this text.
                       if (!epoch->is_number_unsigned())
                         return reply(Failure{"sessionEpoch must be a whole number"});
                       // The reply is the boolean that clear_session_if_epoch returns.
                       return reply(Json(clear_session_if_epoch(state, epoch->get<std::uint64_t>(), false)));
                     }
                     // The sign-out path clears regardless of epoch and answers null.
                     clear_session(state);
                     reply(Json(nullptr));
                   }});
  return table;
}

}  // namespace n6::host
