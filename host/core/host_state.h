#pragma once
// The state that every command shares. Created by the setup step, lives until the process ends.
// Each guarded field has its own mutex, held only for a copy or an update and never across a
// network wait. Lock order: persisted cookies before readable cookies.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "api_base.h"
#include "desktop_log.h"
#include "platform.h"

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
};

}  // namespace n6::host
