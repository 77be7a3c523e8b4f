#pragma once
// The script injected at document start into pages of the application origin. It defines
// window.__N6_HOST__: invoke(command, args) -> Promise and listen(event, handler) -> Promise<unlisten>.
// Replies come back through the script message's promise; events through __N6_HOST__.emit (called
// by the host with script evaluation).
#include <string_view>

namespace n6::host::linux_platform {

inline constexpr std::string_view kBridgeMessageHandler = "n6host";

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__N6_HOST__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.n6host;
  const listeners = new Map();
  const toErrorText = (error) =>
    typeof error === 'string' ? error : (error && typeof error.message === 'string' ? error.message : String(error));
  const host = {
    invoke(command, args) {
      if (!handler) return Promise.reject('host bridge unavailable');
      let message;
      try {
        message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
      } catch (error) {
        return Promise.reject(toErrorText(error));
      }
      return handler.postMessage(message).then(
        (reply) => (typeof reply === 'string' ? JSON.parse(reply) : reply === undefined ? null : reply),
        (error) => { throw toErrorText(error); });
    },
    listen(event, callback) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = { callback };
      listeners.get(name).add(entry);
      return Promise.resolve(() => { const set = listeners.get(name); if (set) set.delete(entry); });
    },
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try { entry.callback(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, '__N6_HOST__', { value: Object.freeze(host), writable: false, configurable: false });
})();)JS";

}  // namespace n6::host::linux_platform
