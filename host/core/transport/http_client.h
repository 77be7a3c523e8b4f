#pragma once
// The host's one HTTP client: libcurl's multi interface on its own thread, so any number of requests
// run at once without holding a caller's thread, and one share handle holding the session jar (the
// cookie store of every request). Redirects are followed by libcurl's default method rules, one hop
// at a time, and only where the redirect filter allows; a refused redirect is answered as it came.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../result.h"
#include "connection_settings.h"

namespace n6::host {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;  // sent as given, in order
  std::optional<std::string> body;
  // Keep the response body as standard base64, encoded while it arrives.
  bool body_as_base64 = false;
};

struct HttpResponse {
  long status = 0;
  std::string url;            // the address that answered (after redirects)
  HeaderList headers;         // of the final response, raw names, in order of arrival
  std::string body;           // gzip already decoded
  bool body_decoded = false;  // the body came with a content coding that was removed
};

// Whether to follow a redirect from one absolute URL to another.
using RedirectFilter = std::function<bool(std::string_view from, std::string_view to)>;
// Runs on the client's transfer thread; keep it short or hand the work on.
using HttpCompletion = std::function<void(Result<HttpResponse>)>;

inline constexpr int kMaxRedirects = 30;

class HttpClient {
 public:
  // Throws std::runtime_error("http client") when libcurl cannot be set up.
  HttpClient(ConnectionSettings settings, RedirectFilter follow_redirect);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request and returns at once; `done` is called exactly once unless the client stops first.
  void send(HttpRequest request, HttpCompletion done);

  // The session jar. Lines in the Netscape cookie-file format (see session_jar.h).
  void add_cookie_line(const std::string& line);
  std::vector<std::string> cookie_lines() const;

  // Ends the transfer thread; requests still in flight are dropped unanswered.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace n6::host
