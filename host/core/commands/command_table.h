#pragma once
// The command surface: a table from command name to permission, argument fields, handler and kind,
// and the dispatcher that checks a window's grants, decodes the arguments and runs the handler.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../host_state.h"
#include "../result.h"

namespace n6::host {

using Json = nlohmann::json;
using CommandReply = std::function<void(Result<Json>)>;

enum class CommandKind { synchronous, asynchronous };
enum class ArgType { text, object };

struct ArgField {
  std::string name;
  ArgType type;
};

// A handler answers exactly once through `reply`, from any thread.
using CommandHandler = std::function<void(HostState& state, const Json& args, CommandReply reply)>;

struct CommandSpec {
  std::string name;
  std::string permission;
  CommandKind kind;
  std::vector<ArgField> fields;
  CommandHandler handler;
};

using Grants = std::set<std::string, std::less<>>;

// The permissions granted to the window "main".
const Grants& main_window_grants();

// Checks the argument record against the fields; the text is the refusal message.
Result<Unit> decode_arguments(std::string_view command, const std::vector<ArgField>& fields,
                              const Json& args);

// Commands of the platform plug-ins ("process:exit", "updater:check", ...): permission + handler.
struct PluginCommand {
  std::string name;
  std::string permission;
  std::function<void(const Json& args, CommandReply reply)> handler;
};

class CommandDispatcher {
 public:
  using Executor = std::function<void(std::function<void()>)>;

  // `run_async` runs asynchronous commands off the calling (main) thread.
  CommandDispatcher(std::vector<CommandSpec> table, std::vector<PluginCommand> plugins, Executor run_async);

  // Makes the state available; commands are refused until then.
  void publish(std::shared_ptr<HostState> state);

  // Runs one command for a window with `grants`. Synchronous commands answer before this returns.
  void dispatch(const Grants& grants, std::string_view name, const Json& args, CommandReply reply) const;

  const std::vector<CommandSpec>& table() const { return table_; }

 private:
  std::vector<CommandSpec> table_;
  std::vector<PluginCommand> plugins_;
  Executor run_async_;
  std::shared_ptr<HostState> state_;
};

inline constexpr std::string_view kHostNotReady = "HOST_NOT_READY";

// The application's eight commands.
std::vector<CommandSpec> app_command_table();

// Per-module parts of the table.
std::vector<CommandSpec> log_and_disk_commands();
std::vector<CommandSpec> transport_commands();
std::vector<CommandSpec> session_commands();
std::vector<CommandSpec> realtime_commands();

// A command whose module is not part of this build yet: refuses with a clear text.
CommandSpec unavailable_command(std::string name, std::string permission, CommandKind kind);

}  // namespace n6::host
