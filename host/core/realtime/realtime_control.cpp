#include "realtime_control.h"

#include <atomic>

#include "../text.h"
#include "async_runtime.h"
#include "realtime_connection.h"
#include "realtime_url.h"

namespace n6::host {
namespace {

std::string next_connection_id() {
  static std::atomic<std::uint64_t> counter{0};
  return "rt-" + std::to_string(++counter);
}

}  // namespace

Result<std::string> connect_realtime(HostState& state, const std::string& tenant_id) {
  if (trim_space(tenant_id).empty()) return Failure{"TENANT_REQUIRED"};
  {
    std::lock_guard lock(state.realtime_mutex);
    if (auto running = std::move(state.realtime.stop)) running->fire();
    state.realtime.stop.reset();
    state.realtime.tenant_id = tenant_id;
  }
  auto target = realtime_target(state.api_base, tenant_id);

  // Every event names its connection and tenant: the events of a connection that is ending can
  // interleave with those of its successor.
  const std::string connection_id = next_connection_id();
  RealtimeEvents events = [&state, connection_id, tenant_id](nlohmann::json event) {
    event["connectionId"] = connection_id;
    event["tenantId"] = tenant_id;
    state.emit(std::string(kRealtimeEvent), event);
  };
  // Reading the session and publishing the new stop signal are one step of the session cookies: a
  // clear that comes after the read finds the signal and stops the connection.
  std::shared_ptr<RealtimeConnection> connection;
  std::optional<Failure> refused =
      state.cookies.with_session([&](const std::optional<std::string>& session) -> std::optional<Failure> {
        if (!session) return Failure{"SESSION_REQUIRED"};
        if (!target) return Failure{target.error()};
        connection = make_realtime_connection(state.runtime->pool(), std::move(target).value(), *session,
                                              state.connection, std::move(events));
        auto stop = std::make_shared<StopSignal>([weak = std::weak_ptr<RealtimeConnection>(connection)] {
          if (auto alive = weak.lock()) alive->stop();
        });
        std::lock_guard lock(state.realtime_mutex);
        if (auto other = std::move(state.realtime.stop)) other->fire();
        state.realtime.stop = stop;
        state.realtime.connection_id = connection_id;
        return std::nullopt;
      });
  if (refused) return *refused;
  connection->start();
  return connection_id;
}

namespace {

void stop_if(HostState& state, std::optional<std::string_view> only) {
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(state.realtime_mutex);
    if (only && state.realtime.connection_id != *only) return;
    stop = std::move(state.realtime.stop);
    state.realtime.stop.reset();
    state.realtime.tenant_id.reset();
    state.realtime.connection_id.reset();
  }
  if (stop) stop->fire();
}

}  // namespace

void stop_realtime(HostState& state) {
  stop_if(state, std::nullopt);
}

void stop_realtime_connection(HostState& state, std::string_view connection_id) {
  stop_if(state, connection_id);
}

}  // namespace n6::host
