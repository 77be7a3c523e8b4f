/*
 * Holds the main window's grant list and the command dispatcher. dispatch looks a name up first in
 * the application table and then in the plugin commands, and checks the grant. For application
 * commands it also requires published host state and arguments that match the command's fields.
 * Synchronous handlers run inline; the others go to the executor with their own copy of the state
 * pointer. publish makes the state visible, and publish(nullptr) withdraws it.
 */
#include "command_table.h"

#include <algorithm>

namespace n6::host {

const Grants& main_window_grants() {
  static const Grants grants{
      // the platform's core default set
      "core:path:default", "core:event:default", "core:window:default", "core:webview:default",
      "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
      "core:tray:default",
      // window operations
      "core:window:allow-close", "core:window:allow-maximize", "core:window:allow-minimize",
      "core:window:allow-unmaximize", "core:window:allow-unminimize", "core:window:allow-show",
      "core:window:allow-set-focus", "core:window:allow-set-title",
      // updater and process plug-ins
      "updater:allow-check", "updater:allow-download", "updater:allow-install",
      "updater:allow-download-and-install", "process:allow-exit", "process:allow-restart",
      // the application's own commands
      "allow-api-request", "allow-session-status", "allow-session-clear", "allow-realtime-connect",
      "allow-realtime-disconnect", "allow-desktop-log-write", "allow-desktop-log-location",
      "allow-disk-space"};
  return grants;
}

Result<Unit> decode_arguments(std::string_view command, const std::vector<ArgField>& fields,
                              const Json& args) {
  const std::string prefix = "invalid args for command `" + std::string(command) + "`: ";
  // Null arguments count as none, which passes only when the command lists no fields; a command
  // with fields then fails with "missing field".
  if (!args.is_null() && !args.is_object()) return Failure{prefix + "invalid type: expected an object"};
  for (const auto& field : fields) {
    if (!args.is_object() || !args.contains(field.name)) {
      return Failure{prefix + "missing field `" + field.name + "`"};
    }
    const Json& value = args.at(field.name);
    // There are only two argument types: text must be a JSON string, and every other field must be
    // an object.
    const bool fits = field.type == ArgType::text ? value.is_string() : value.is_object();
    if (!fits) {
      return Failure{prefix + "invalid type for `" + field.name + "`: expected " +
                     (field.type == ArgType::text ? "a string" : "an object")};
    }
  }
  return Unit{};
}

CommandDispatcher::CommandDispatcher(std::vector<CommandSpec> table, std::vector<PluginCommand> plugins,
                                     Executor run_async)
    : table_(std::move(table)), plugins_(std::move(plugins)), run_async_(std::move(run_async)) {}

void CommandDispatcher::publish(std::shared_ptr<HostState> state) {
  state_ = std::move(state);
}

void CommandDispatcher::dispatch(const Grants& grants, std::string_view name, const Json& args,
                                 CommandReply reply) const {
  // The application table is searched first, so one of its commands hides a plugin command with
  // the same name.
  const auto spec = std::find_if(table_.begin(), table_.end(), [&](const auto& s) { return s.name == name; });
  if (spec == table_.end()) {
    const auto plugin =
        std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p.name == name; });
    if (plugin == plugins_.end()) return reply(Failure{"command " + std::string(name) + " not found"});
    if (!grants.contains(plugin->permission)) {
      return reply(
          Failure{std::string(name) + " not allowed. Permission " + plugin->permission + " is not granted"});
    }
    // Plugin commands need neither published state nor field checks, so they work even before
    // setup has published the state.
    return plugin->handler(args.is_null() ? Json::object() : args, std::move(reply));
  }
  if (!grants.contains(spec->permission)) {
    return reply(
        Failure{std::string(name) + " not allowed. Permission " + spec->permission + " is not granted"});
  }
  // Unknown or ungranted names fail the same way before and after setup; a granted application
  // command gets kHostNotReady until publish.
  if (!state_) return reply(Failure{std::string(kHostNotReady)});
  if (auto decoded = decode_arguments(name, spec->fields, args); !decoded)
    return reply(Failure{decoded.error()});
  const Json normalized = args.is_null() ? Json::object() : args;
  if (spec->kind == CommandKind::synchronous) {
    spec->handler(*state_, normalized, std::move(reply));
    return;
  }
  // The lambda copies the shared pointer, so a queued job keeps the host state alive even if
  // publish(nullptr) runs before the job starts.
  run_async_([handler = spec->handler, state = state_, normalized, reply = std::move(reply)]() mutable {
    handler(*state, normalized, std::move(reply));
  });
}

// The handler always replies with the NOT_AVAILABLE failure. With no fields, any object or null
// arguments pass decoding, but the permission is still checked first.
CommandSpec unavailable_command(std::string name, std::string permission, CommandKind kind) {
  const std::string text = "NOT_AVAILABLE: " + name + " is not available in this build";
  return {
      std::move(name), std::move(permission), kind, {}, [text](HostState&, const Json&, CommandReply reply) {
        reply(Failure{text});
      }};
}

// The concatenation order is also the lookup order, so for duplicate names the command from the
// earlier part wins.
std::vector<CommandSpec> app_command_table() {
  std::vector<CommandSpec> table;
  for (auto part : {transport_commands(), session_commands(), realtime_commands(), log_and_disk_commands()}) {
    std::move(part.begin(), part.end(), std::back_inserter(table));
  }
  return table;
}

}  // namespace n6::host
