// The realtime WebSocket over plain TCP (ws).
#include "realtime_stream.h"

namespace n6::host::realtime_detail {

net::awaitable<void> Connection::run_plain() {
  PlainSocket socket(strand_);
  co_await talk(socket);
}

}  // namespace n6::host::realtime_detail
