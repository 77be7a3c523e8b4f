#pragma once
// The scripts injected at document start into the top frame of pages of the application origin.
//
// The message handler lives in an isolated script world of the host's own, so no page script, and no
// frame of another origin, can post to it directly. The page's script (the main world) defines
// window.__N6_HOST__: invoke(command, args) -> Promise and listen(event, handler) ->
// Promise<unlisten>; invoke hands the message to the relay with window.postMessage. The relay (the
// isolated world) forwards only messages whose sending frame is this window on the application
// origin, as the browser reports them, and posts the reply back the same way. Events reach the page
// through __N6_HOST__.emit (called by the host with script evaluation).
#include <string_view>

namespace n6::host::linux_platform {

inline constexpr std::string_view kBridgeMessageHandler = "n6host";
inline constexpr std::string_view kBridgeWorld = "n6-bridge";

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__N6_HOST__) return;
  const origin = 'app://localhost';
  const listeners = new Map();
  const pending = new Map();
  let nextId = 0;
  const toErrorText = (error) =>
    typeof error === 'string' ? error : (error && typeof error.message === 'string' ? error.message : String(error));
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || event.origin !== origin || !data || data.n6bridge !== 'reply') return;
    const waiting = pending.get(data.id);
    if (!waiting) return;
    pending.delete(data.id);
    if (data.ok) {
      try {
        waiting.resolve(typeof data.value === 'string' ? JSON.parse(data.value) : data.value === undefined ? null : data.value);
      } catch (error) {
        waiting.reject(toErrorText(error));
      }
    } else {
      waiting.reject(data.error);
    }
  });
  const host = {
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
      } catch (error) {
        return Promise.reject(toErrorText(error));
      }
      const id = ++nextId;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        window.postMessage({ n6bridge: 'invoke', id, message }, origin);
      });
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

inline constexpr std::string_view kBridgeRelayScript = R"JS((() => {
  const origin = 'app://localhost';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.n6host;
  const answer = (id, reply) => window.postMessage(Object.assign({ n6bridge: 'reply', id }, reply), origin);
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || data.n6bridge !== 'invoke' || typeof data.message !== 'string') return;
    // Only this window, on the application origin, may reach the host: not a frame of another
    // origin posting here, not another window.
    if (event.source !== window || event.origin !== origin) {
      const refusal = { n6bridge: 'reply', id: data.id, ok: false, error: 'command refused: the sender is not the application origin' };
      if (event.source && event.source !== window) event.source.postMessage(refusal, '*');
      return;
    }
    if (!handler) return answer(data.id, { ok: false, error: 'host bridge unavailable' });
    handler.postMessage(data.message).then(
      (value) => answer(data.id, { ok: true, value }),
      (error) => answer(data.id, { ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) }));
  });
})();)JS";

}  // namespace n6::host::linux_platform
