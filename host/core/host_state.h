#pragma once
// The state that every command shares. Created by the setup step, lives until the process ends.
// Each guarded field has its own mutex, held only for a copy or an update and never across a
// network wait. Lock order: session file before persisted cookies before readable cookies; the
// realtime slot's lock is never held together with another.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api_base.h"
#include "desktop_log.h"
#include "platform.h"
#include "realtime/async_runtime.h"
#include "realtime/realtime_slot.h"
#include "transport/connection_settings.h"
#include "transport/http_client.h"

namespace n6::host {

// Session cookie values kept in the protected session file.
struct PersistedCookies {
  std::optional<std::string> session;
  std::optional<std::string> csrf;
};

using ReadableCookies = std::map<std::string, std::string>;


// Delivers a host event (name, JSON payload) to the web views of the application.
using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

struct HostState {
  HostState(std::filesystem::path data_dir, std::optional<std::filesystem::path> resolved_data_dir,
            const ApiBase& api_base, const Platform& platform, EventEmitter emit)
      : data_dir(std::move(data_dir)),
        resolved_data_dir(std::move(resolved_data_dir)),
        api_base(api_base),
        platform(platform),
        emit(std::move(emit)),
        log(this->data_dir / "logs") {}
  // Stops the HTTP client, the realtime connection and the runtime before the fields go.
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  const std::filesystem::path data_dir;                     // "." when the user folder is unknown
  const std::optional<std::filesystem::path> resolved_data_dir;  // without that fallback
  const ApiBase& api_base;
  const Platform& platform;
  const EventEmitter emit;
  const DesktopLog log;

  std::mutex persisted_mutex;
  PersistedCookies persisted;

  std::mutex readable_mutex;
  ReadableCookies readable_cookies;

  // Held from copying the persisted cookies through writing and renaming the session file, and
  // while session_clear deletes it.
  std::mutex session_file_mutex;
  // Number of session clears so far (guarded by persisted_mutex); a save that began before a
  // clear writes nothing.
  std::uint64_t session_clears = 0;

  std::mutex realtime_mutex;
  RealtimeSlot realtime;

  // TLS trust and time-outs of the connections to the clinic service; read when they are made.
  ConnectionSettings connection;
  // Realtime connections and session work handed off the HTTP client's thread.
  const std::unique_ptr<AsyncRuntime> runtime = std::make_unique<AsyncRuntime>();
  // The one HTTP client with the session jar; built by load_persisted_session.
  std::unique_ptr<HttpClient> http;
};

}  // namespace n6::host
