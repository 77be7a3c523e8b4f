/*
 * Turns an api_request record into an HTTP request and turns its answer back into a response
 * record. prepare_api_request validates everything and snapshots the session before anything is
 * sent. The completion applies the response headers to the cookie state and saves the session when
 * its cookies changed. On a 401 to a request made under a session, it clears that session, unless
 * a newer one has replaced it, and emits the unauthorized event before replying.
 */
#include "api_request.h"

#include <memory>

#include "../realtime/async_runtime.h"
#include "../session/session_store.h"
#include "base64.h"
#include "header_rules.h"
#include "request_target.h"
#include "response_cookies.h"

namespace n6::host {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kCsrfHeader = "x-csrf-token";
constexpr std::string_view kSignInPath = "/auth/login";

// What the host refuses to send at all is told apart from what the network did: a refusal will
// not go better by trying again.
Failure refused(const std::string& detail) {
  return Failure{std::string(kRequestRefusedPrefix) + detail};
}

Result<HeaderList> request_headers(const ApiRequestRecord& record) {
  HeaderList headers;
  for (const auto& [name, value] : record.headers) {
    if (equals_ignoring_case(name, "cookie")) continue;  // cookies come only from the session jar
    if (!is_http_token(name)) return Failure{"invalid HTTP header name"};
    if (!is_request_header_value(value)) return Failure{"failed to parse header value"};
    // A later header replaces an earlier one whose name differs only in case, so there is one
    // entry per name.
    std::erase_if(headers, [&](const auto& header) { return equals_ignoring_case(header.first, name); });
    headers.emplace_back(name, value);
  }
  return headers;
}

bool has_header(const HeaderList& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equals_ignoring_case(header.first, name)) return true;
  }
  return false;
}

// Moves the (possibly large) body text into the record instead of copying it.
Json response_record(HostState& state, HttpResponse& response, Json headers, std::uint64_t epoch) {
  Json readable = Json::object();
  // The snapshot is taken after the response headers were applied, so the readable cookies include
  // any that the response just set.
  for (const auto& [name, value] : state.cookies.snapshot().readable) readable[name] = value;
  Json record = Json::object();
  record["status"] = response.status;
  record["headers"] = std::move(headers);
  // This is the base64 text built by the client, because every request here asks for it.
  record["bodyBase64"] = std::move(response.body);
  record["readableCookies"] = std::move(readable);
  record["sessionEpoch"] = epoch;
  return record;
}

}  // namespace

Result<PreparedRequest> prepare_api_request(HostState& state, const ApiRequestRecord& record) {
  if (!is_http_token(record.method)) return refused("unsupported method: " + record.method);
  auto target = build_request_target(state.api_base, record.url);
  if (!target) return refused(target.error());
  auto headers = request_headers(record);
  if (!headers) return refused(headers.error());

  PreparedRequest prepared;
  prepared.target_path = std::move(target.value().path);
  prepared.http.method = record.method;
  prepared.http.body_as_base64 = true;  // the record carries it so; encoded while it arrives
  prepared.http.url = std::move(target.value().url);
  prepared.http.headers = std::move(headers).value();
  {
    const CookieSnapshot cookies = state.cookies.snapshot();
    // Taken before sending: a 401 only ends the session that was in place when the request left.
    prepared.had_session = has_session(cookies.persisted);
    prepared.session_epoch = cookies.epoch;
    const auto& csrf = cookies.persisted.csrf;
    // A CSRF value that would not pass as a header value is not added.
    if (!is_csrf_exempt_method(record.method) && !has_header(prepared.http.headers, kCsrfHeader) && csrf &&
        is_request_header_value(*csrf)) {
      prepared.http.headers.emplace_back(kCsrfHeader, *csrf);
    }
  }
  // A text body is used even when bodyBase64 is also set; a base64 record without bodyBase64 is
  // sent with no body.
  if (!record.body_is_base64) {
    prepared.http.body = record.body_text;
  } else if (record.body_base64) {
    auto decoded = decode_base64(*record.body_base64);
    if (!decoded) return refused(decoded.error());
    prepared.http.body = std::move(decoded).value();
  }
  return prepared;
}

void run_api_request(HostState& state, const Json& request, ApiReply reply) {
  auto record = decode_api_request_record(request);
  if (!record) return reply(refused(record.error()));
  // Without a client nothing can be sent, and the answer uses the same text that the client gives
  // for its own failures.
  if (!state.http) return reply(Failure{"http client"});
  auto prepared = prepare_api_request(state, record.value());
  if (!prepared) return reply(Failure{prepared.error()});

  // Held by shared pointer so the send callback and the deferred finish step can both reach it
  // after this frame returns; its HTTP part is moved out for sending.
  auto context = std::make_shared<PreparedRequest>(std::move(prepared).value());
  state.http->send(
      std::move(context->http), [&state, context, reply = std::move(reply)](Result<HttpResponse> sent) {
        if (!sent) return reply(Failure{sent.error()});
        auto response = std::make_shared<HttpResponse>(std::move(sent).value());
        auto applied = std::make_shared<AppliedHeaders>(
            apply_response_headers(state, response->headers, response->body_decoded));
        // For example, a 401 from a profile path sent under a session counts. A 401 from the
        // sign-in path, or one with no session at send time, does not.
        const bool rejects_session = response->status == 401 && context->had_session &&
                                     context->target_path.find(kSignInPath) == std::string::npos;
        auto finish = [&state, context, response, applied, rejects_session, reply] {
          // A failed save is not the request's failure: the values stay in memory and the next
          // change saves them again.
          if (applied->cookies.session_cookies_changed)
            (void)save_session(state, applied->cookies.clears_seen);
          const std::uint64_t epoch = context->session_epoch;
          // When the response itself deleted the session cookie, the clear does not also require a
          // session to still be present.
          if (rejects_session && clear_session_if_epoch(state, epoch, !applied->cookies.session_deleted)) {
            state.emit(std::string(kAuthUnauthorizedEvent), Json{{"sessionEpoch", epoch}});
          }
          reply(response_record(state, *response, std::move(applied->headers), epoch));
        };
        // Saving and clearing touch the disk: not on the transfer thread that serves every
        // request.
        if (applied->cookies.session_cookies_changed || rejects_session) {
          state.runtime->post(std::move(finish));
        } else {
          finish();
        }
      });
}

}  // namespace n6::host
