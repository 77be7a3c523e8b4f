// N6 Dental desktop host: start-up in its fixed order.
//  1. the application context is built on a thread with an 8 MiB stack;
//  2. assembly: single instance, process plug-in, command table;
//  3. the event loop starts; 4. setup: data directories, session, host state, first log line;
//  5. the window "main" opens on the boot page. No command is served before setup has finished.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api_base.h"
#include "app_data.h"
#include "app_identity.h"
#include "asset_store.h"
#include "commands/command_table.h"
#include "linux/main_thread.h"
#include "linux/single_instance.h"
#include "linux/webview_window.h"
#include "posix/linux_platform.h"
#include "session/session_setup.h"
#include "start_options.h"

namespace {

using namespace n6::host;
namespace lp = n6::host::linux_platform;

constexpr int kPanicExitCode = 101;
constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void stop(const std::string& message, int code = kPanicExitCode) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(code);
}

// What the program is built with: configuration, the asset store and the command tables.
struct AppContext {
  const ApiBase* built_in_api = nullptr;
  std::unique_ptr<AssetStore> assets;
  std::vector<CommandSpec> commands;
};

AppContext build_context_on_large_stack() {
  struct Job {
    AppContext context;
    std::exception_ptr failure;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          static const ApiBase built_in = *parse_api_base(kBuiltInApiBase);
          job->context.built_in_api = &built_in;
          job->context.assets = std::make_unique<AssetStore>(embedded_assets(), built_in.host);
          job->context.commands = app_command_table();
        } catch (...) {
          job->failure = std::current_exception();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) stop("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failure) {
    try {
      std::rethrow_exception(job.failure);
    } catch (const std::exception& error) {
      stop(std::string("application context: ") + error.what());
    }
  }
  return std::move(job.context);
}

// Re-executes this program with the same arguments (used after an update).
void relaunch(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "restart failed: %s\n", error->message);
    g_error_free(error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const StartOptions options = parse_start_options(std::vector<std::string>(argv, argv + argc));

  // 1. Context.
  AppContext context = build_context_on_large_stack();

  // 2. Assembly.
  const lp::LinuxPlatform platform;
  const std::optional<std::filesystem::path> resolved_data_dir =
      app_data_directory(platform.user_data_folder());
  const std::filesystem::path data_dir = resolved_data_dir.value_or(std::filesystem::path("."));

  std::optional<lp::SingleInstance> instance = [&] {
    try {
      return lp::SingleInstance::acquire(data_dir.string(), options.arguments);
    } catch (const std::exception& error) {
      stop(error.what(), 1);
    }
  }();
  if (!instance) return 0;  // the running instance took over

  boost::asio::thread_pool workers(4);
  std::unique_ptr<lp::WebviewWindow> window;
  // process:exit and process:restart end the main loop; the program then tears down in order
  // (commands, workers, host state with its transfers and connections, window) before it leaves.
  struct Ending {
    bool restart = false;
    int code = 0;
  } ending;
  std::vector<PluginCommand> plugins{
      {"process:exit", "process:allow-exit",
       [&ending](const Json& args, CommandReply reply) {
         ending.code =
             args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
         reply(Json(nullptr));
         lp::post_to_main([] { gtk_main_quit(); });
       }},
      {"process:restart", "process:allow-restart",
       [&ending](const Json&, CommandReply reply) {
         ending = {true, 0};
         reply(Json(nullptr));
         lp::post_to_main([] { gtk_main_quit(); });
       }},
  };
  CommandDispatcher dispatcher(
      std::move(context.commands), std::move(plugins),
      [&workers](std::function<void()> work) { boost::asio::post(workers, std::move(work)); });

  // 3. The event loop.
  if (!gtk_init_check(&argc, &argv)) stop("error while running N6 Dental Desktop");

  // 4. Setup.
  const ApiBase* api_base = nullptr;
  try {
    api_base = &api_base_setting();
  } catch (const std::exception& error) {
    stop(error.what());
  }
  create_app_subdirectories(data_dir);
  auto emit = [&window](const std::string& event, const Json& payload) {
    if (window) window->emit(event, payload);
  };
  auto state = std::make_shared<HostState>(data_dir, resolved_data_dir, *api_base, platform, emit);
  try {
    load_persisted_session(*state);
  } catch (const std::exception& error) {
    stop(error.what());
  }
  dispatcher.publish(state);
  state->log.write("info", "boot", "N6 Dental Desktop started");

  // 5. The window.
  window = std::make_unique<lp::WebviewWindow>(
      *context.assets, dispatcher,
      lp::WebviewOptions{data_dir / "webview", options.automation, boot_page_url(options.invitation)});
  window->open();
  instance->serve([&window](std::vector<std::string> arguments) {
    // A second start hands over its command line; this instance raises its window, and opens an
    // invitation that the second start carried.
    if (!window) return;
    if (const auto handed = parse_start_options(arguments); handed.invitation) {
      window->navigate(boot_page_url(handed.invitation));
    }
    window->bring_to_front();
  });

  gtk_main();
  dispatcher.publish(nullptr);
  workers.join();
  state->log.write("info", "boot",
                   "N6 Dental Desktop stopped (exit code " + std::to_string(ending.code) + ")");
  state.reset();  // no more answers or realtime events; deferred session work finishes
  window.reset();
  if (ending.restart) {
    instance->release();
    relaunch(options.arguments);
  }
  return ending.code;
}
