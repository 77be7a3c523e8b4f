#include "session_setup.h"

#include "../transport/http_client.h"
#include "../transport/request_target.h"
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
  state.cookies.restore(loaded, state.http.get());
}

}  // namespace n6::host
