#pragma once
// The state that every command shares. Created by the setup step, lives until the process ends.
// Each guarded field has its own mutex, held only for a copy or an update and never across a
// network wait. Lock order: session file, then the session cookies (session/session_cookies.h, which
// owns the two cookie fields and the jar entries), then the realtime slot.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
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
#include "session/session_cookies.h"
#include "transport/connection_settings.h"
#include "transport/http_client.h"

namespace n6::host {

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
        log(this->data_dir / "logs"),
        cookies(api_base) {}
  // Stops the HTTP client, the realtime connection and the runtime before the fields go.
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  const std::filesystem::path data_dir;                          // "." when the user folder is unknown
  const std::optional<std::filesystem::path> resolved_data_dir;  // without that fallback
  const ApiBase& api_base;
  const Platform& platform;
  const EventEmitter emit;
  const DesktopLog log;

  // The persisted session values, the readable cookies and their jar entries.
  SessionCookies cookies;

  // Held from copying the persisted cookies through writing and renaming the session file, and
  // while a clear deletes it.
  std::mutex session_file_mutex;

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
