// desktop_log_write, desktop_log_location, disk_space_for_app_data.
#include "command_table.h"

namespace n6::host {

// All three commands are synchronous, so each handler replies before dispatch returns.
std::vector<CommandSpec> log_and_disk_commands() {
  std::vector<CommandSpec> table;
  table.push_back({"desktop_log_write",
                   "allow-desktop-log-write",
                   CommandKind::synchronous,
                   {{"level", ArgType::text}, {"category", ArgType::text}, {"message", ArgType::text}},
                   [](HostState& state, const Json& args, CommandReply reply) {
                     // The three fields are declared as text, and the dispatcher checks the record
                     // against them, so at() and get<std::string>() here find strings.
                     auto written = state.log.write(args.at("level").get<std::string>(),
                                                    args.at("category").get<std::string>(),
                                                    args.at("message").get<std::string>());
                     // A refused write passes its text through as the failure, for example a
                     // message too long after redaction or a directory or file error. Success
                     // answers null.
                     if (!written) return reply(Failure{written.error()});
                     reply(Json(nullptr));
                   }});
  table.push_back({"desktop_log_location",
                   "allow-desktop-log-location",
                   CommandKind::synchronous,
                   {},
                   [](HostState& state, const Json&, CommandReply reply) {
                     // location() creates the logs directory when it is missing, so even this
                     // query can fail with a filesystem error.
                     auto location = state.log.location();
                     if (!location) return reply(Failure{location.error()});
                     reply(Json{{"directory", location.value().directory.string()},
                                {"activeFile", location.value().active_file.string()}});
                   }});
  table.push_back({"disk_space_for_app_data",
                   "allow-disk-space",
                   CommandKind::synchronous,
                   {},
                   [](HostState& state, const Json&, CommandReply reply) {
                     // resolved_data_dir is empty when the user folder could not be resolved. The
                     // command then refuses, instead of measuring the "." fallback that data_dir
                     // holds.
                     if (!state.resolved_data_dir) {
                       return reply(Failure{"could not resolve the application data directory"});
                     }
                     const auto& path = *state.resolved_data_dir;
                     auto space = state.platform.disk_space(path);
                     if (!space) return reply(Failure{space.error()});
                     // The reply carries the two byte counts and the exact directory that was
                     // measured.
                     reply(Json{{"availableBytes", space.value().available_bytes},
                                {"totalBytes", space.value().total_bytes},
                                {"path", path.string()}});
                   }});
  return table;
}

}  // namespace n6::host
