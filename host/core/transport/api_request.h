#pragma once
// api_request: one exchange with the clinic service on the client's behalf, with the session jar's
// cookies, the persisted CSRF value and the session bookkeeping of the response.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "../host_state.h"
#include "api_request_record.h"
#include "http_client.h"

namespace n6::host {

// Emitted with {"sessionEpoch": N}, the epoch of the refused request (session/session_cookies.h).
inline constexpr std::string_view kAuthUnauthorizedEvent = "n6:auth-unauthorized";
// Begins the error text of a request the host refuses to send (method, address, headers, record).
inline constexpr std::string_view kRequestRefusedPrefix = "REQUEST_REFUSED: ";

struct PreparedRequest {
  HttpRequest http;
  std::string target_path;
  // Whether a session was persisted when the request was sent, and under which epoch.
  bool had_session = false;
  std::uint64_t session_epoch = 0;
};

// Everything up to sending: checks the method, builds the target URL under the API base, checks
// the headers (dropping any Cookie header), takes the session snapshot (session present, epoch),
// adds the persisted CSRF value as the CSRF header when the method is not exempt and the caller
// set none, and decodes the body.
// A failure here changes nothing in the host state.
Result<PreparedRequest> prepare_api_request(HostState& state, const ApiRequestRecord& record);

using ApiReply = std::function<void(Result<nlohmann::json>)>;

// The whole command: answers exactly once with the response record or an error text. Returns
// at once; the answer comes from the HTTP client's thread or the host runtime.
void run_api_request(HostState& state, const nlohmann::json& request, ApiReply reply);

}  // namespace n6::host
