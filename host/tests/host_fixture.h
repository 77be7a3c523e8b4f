#pragma once
// A host state as the program builds it, on a temporary data directory, with the real Linux protect
// layer keyed in a temporary per-user folder, and the command table to call commands through.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "posix/linux_protect.h"
#include "session/session_setup.h"
#include "temp_dir.h"

namespace n6::host::testing {

// The Linux platform's protect layer with its key folder and machine id chosen by the test.
class ProtectingPlatform : public Platform {
 public:
  // An empty machine id stands for one that cannot be read.
  ProtectingPlatform(std::filesystem::path key_folder, std::string machine_id)
      : protector_(std::move(key_folder), [id = std::move(machine_id)] {
          return id.empty() ? std::nullopt : std::optional<std::string>(id);
        }) {}
  std::optional<std::filesystem::path> user_data_folder() const override { return std::nullopt; }
  Result<DiskSpace> disk_space(const std::filesystem::path&) const override { return Failure{"not used"}; }
  Result<Bytes> protect(std::span<const std::uint8_t> plain) const override {
    return protector_.protect(plain);
  }
  Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) const override {
    return protector_.unprotect(sealed);
  }

 private:
  linux_platform::LinuxProtector protector_;
};

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

// Events emitted by the host, from any thread.
class EventLog {
 public:
  void record(const std::string& name, const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload});
    changed_.notify_all();
  }
  std::vector<RecordedEvent> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits (at most `limit`, a safety net) until `done(events)` holds; returns whether it did.
  template <typename Predicate>
  bool wait_until(Predicate done, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(events_); });
  }
  std::size_t count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

struct HostOptions {
  std::string api_origin = "http://127.0.0.1:9/api";
  std::string machine_id = "0123456789abcdef0123456789abcdef";
  std::string key_folder_name = "user-a";
  ConnectionSettings connection{};
};

// One "run of the program": a host state built and loaded like at start-up. Several runs may
// share a data directory (restarts) through `data_dir`.
class HostRun {
 public:
  HostRun(const std::filesystem::path& data_dir, const std::filesystem::path& config_root,
          HostOptions options = {})
      : base_(*parse_api_base(options.api_origin)),
        platform_(config_root / options.key_folder_name, options.machine_id),
        dispatcher_(app_command_table(), {},
                    [this](std::function<void()> work) { boost::asio::post(workers_, std::move(work)); }) {
    state_ = std::make_shared<HostState>(
        data_dir, data_dir, base_, platform_,
        [this](const std::string& name, const nlohmann::json& payload) { events_.record(name, payload); });
    state_->connection = options.connection;
    load_persisted_session(*state_);
    dispatcher_.publish(state_);
  }
  ~HostRun() { shut_down(); }

  // Ends the run as the program's exit does; events stay readable.
  void shut_down() {
    workers_.join();
    dispatcher_.publish(nullptr);
    state_.reset();
  }

  HostState& state() { return *state_; }
  const EventLog& events() const { return events_; }
  const ApiBase& base() const { return base_; }

  // Calls a command through the table, as the window does, and waits for its answer.
  Result<nlohmann::json> call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = std::make_shared<std::promise<Result<nlohmann::json>>>();
    auto future = answer->get_future();
    dispatcher_.dispatch(main_window_grants(), name, args,
                         [answer](Result<nlohmann::json> result) { answer->set_value(std::move(result)); });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer from " << name;
      return Failure{"no answer"};
    }
    return future.get();
  }

 private:
  ApiBase base_;
  ProtectingPlatform platform_;
  EventLog events_;
  boost::asio::thread_pool workers_{4};
  CommandDispatcher dispatcher_;
  std::shared_ptr<HostState> state_;
};

// A data directory and a config root for per-user key folders, removed afterwards.
struct HostDirs {
  TempDir data;
  TempDir config;
};

}  // namespace n6::host::testing
