#include "session_setup.h"

#include "../transport/cookie_names.h"
#include "../transport/http_client.h"
#include "../transport/request_target.h"
#include "../transport/session_jar.h"
#include "session_file.h"
#include "session_store.h"

namespace n6::host {

void load_persisted_session(HostState& state) {
  // The folder may predate this version or have been made with the default mode.
  (void)prepare_secure_directory(state.data_dir);
  remove_stale_session_temporaries(state.data_dir);
  const PersistedCookies loaded = load_session_file(state.data_dir, state.platform);

  const ApiBase& base = state.api_base;
  state.http = std::make_unique<HttpClient>(
      state.connection, [&base](std::string_view, std::string_view to) { return is_api_origin(base, to); });
  place_session_cookies(*state.http, base, loaded);

  std::lock_guard persisted_lock(state.persisted_mutex);
  state.persisted = loaded;
  if (loaded.csrf) {
    std::lock_guard readable_lock(state.readable_mutex);
    state.readable_cookies[std::string(kCsrfCookie)] = *loaded.csrf;
  }
}

}  // namespace n6::host
