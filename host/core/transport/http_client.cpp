/*
 * Runs HTTP requests on one background thread built around a libcurl multi handle. send() queues a
 * Transfer under queue_mutex and wakes the thread. run() starts queued transfers and drives them;
 * for each one that finishes, it either starts the next redirect hop (only when the redirect
 * filter allows it) or calls the completion with the response or an error text. Every easy handle
 * and the idle jar handle sit on one share handle. Cookies, DNS answers and TLS sessions are
 * therefore common to all requests, and the jar can be read or written from other threads.
 */
#include "http_client.h"

#include <curl/curl.h>

#include "../text.h"
#include "base64.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace n6::host {
namespace {

// Error text for failures of the client itself (set-up, configuration, stopping), as opposed to
// network errors.
constexpr std::string_view kHttpClientFailure = "http client";

// One request in flight: the current hop and what has arrived of its answer.
struct Transfer {
  // On a followed redirect, this is updated to the next hop's URL, and to its method and body
  // where these change.
  HttpRequest request;
  // Moved out and called only after the Transfer is destroyed, so its handle is freed before the
  // caller sees the result.
  HttpCompletion done;
  // Owned by the transfer and freed by release_handle; a new set is made for each hop.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  HttpResponse response;
  Base64Encoder encoder;  // the body as it arrives, when it is wanted as base64
  // libcurl writes its detailed message here; an empty first byte means it wrote none.
  std::array<char, CURL_ERROR_SIZE> error{};
  // Why a callback of ours stopped the transfer (it must not throw into libcurl).
  std::string callback_failure;
  // Counts followed hops across configure calls, which reset everything else.
  int redirects = 0;

  Transfer(HttpRequest request, HttpCompletion done) : request(std::move(request)), done(std::move(done)) {}
  ~Transfer() { release_handle(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Leaves all three pointers null, so a second call does nothing.
  void release_handle() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(header_list);
    header_list = nullptr;
    curl_slist_free_all(resolve_list);
    resolve_list = nullptr;
  }
};

// What a response's Content-Length may make us reserve ahead; a larger body still arrives, growing
// the buffer as it comes, but a claimed size alone never asks for more.
constexpr std::size_t kMaxReserve = std::size_t{16} << 20;

// Runs a callback's work; an exception ends the transfer with a failure instead of crossing libcurl.
// Returns the count libcurl expects for success, or 0 (which aborts the transfer).
template <typename Work>
size_t guarded(Transfer& transfer, size_t length, Work&& work) noexcept {
  try {
    work();
    return length;
  } catch (const std::bad_alloc&) {
    transfer.callback_failure = "response too large for memory";
  } catch (const std::exception& error) {
    transfer.callback_failure = error.what();
  } catch (...) {
    transfer.callback_failure = "response handling failed";
  }
  // libcurl treats any return other than `length` as an error. For a zero-length call, 0 would
  // match, so 1 is returned instead.
  return length == 0 ? 1 : 0;  // any count other than `length` aborts the transfer
}

void take_header_line(Transfer& transfer, const char* data, size_t length) {
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& headers = transfer.response.headers;
  // Each response in the chain, an interim 1xx included, starts with its status line, so clearing
  // here keeps only the last response's headers.
  if (line.starts_with("HTTP/")) {
    headers.clear();  // a new response begins (an interim 1xx came before)
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!headers.empty()) headers.back().second.append(" ").append(trim_blanks(line));  // folded line
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Lines without a colon, such as the empty line that ends the headers, are dropped.
    headers.emplace_back(std::string(line.substr(0, colon)),
                         std::string(trim_blanks(line.substr(colon + 1))));
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  // libcurl passes one whole header line per call.
  return guarded(transfer, length, [&] { take_header_line(transfer, data, length); });
}

void take_body_bytes(Transfer& transfer, const char* data, size_t length) {
  auto& body = transfer.response.body;
  const bool as_base64 = transfer.request.body_as_base64;
  // Only on the first body piece of a hop, while nothing has been collected yet.
  if (as_base64 ? transfer.encoder.empty() : body.empty()) {
    curl_off_t expected = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK &&
        expected > 0) {
      // With a Content-Length of 1 GiB this reserves 16 MiB; a smaller claim reserves exactly its
      // size.
      const auto ahead = std::min(static_cast<std::size_t>(expected), kMaxReserve);
      if (as_base64) {
        transfer.encoder.reserve_for(ahead);
      } else {
        body.reserve(ahead);
      }
    }
  }
  if (as_base64) {
    transfer.encoder.append(std::string_view(data, length));
  } else {
    body.append(data, length);
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  return guarded(transfer, length, [&] { take_body_bytes(transfer, data, length); });
}

bool is_followable_status(long status) {
  // Other 3xx statuses, 304 included, are handed back as responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl's default rules: 301/302 turn a POST into a GET, 303 turns everything but GET and HEAD
// into a GET (the body is dropped with it); 307/308 repeat the request as it was.
void rewrite_for_redirect(HttpRequest& request, long status) {
  // A PUT answered with 302 keeps its method and body, while the same PUT answered with 303 goes
  // on as a bodiless GET.
  const bool to_get = ((status == 301 || status == 302) && request.method == "POST") ||
                      (status == 303 && request.method != "GET" && request.method != "HEAD");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
  }
}

bool has_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return true;
  }
  return false;
}

bool has_content_coding(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (equals_ignoring_case(name, "content-encoding") && !value.empty() &&
        !equals_ignoring_case(value, "identity")) {
      return true;
    }
  }
  return false;
}

}  // namespace

struct HttpClient::Impl {
  ConnectionSettings settings;
  RedirectFilter follow_redirect;
  CURLSH* share = nullptr;
  CURLM* multi = nullptr;
  // One mutex per libcurl lock kind, indexed by curl_lock_data, so cookie, DNS and TLS session
  // access do not block each other.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  // Serialises use of jar_handle, which libcurl does not allow from two threads at once.
  mutable std::mutex jar_mutex;
  CURL* jar_handle = nullptr;  // an idle handle on the share, for reading and writing the jar

  std::mutex queue_mutex;
  // Filled by send() under queue_mutex; the transfer thread swaps the whole list out on each turn.
  std::vector<std::unique_ptr<Transfer>> incoming;
  // Once set, send() refuses new work and run() returns at its next turn.
  bool stopping = false;
  std::thread thread;

  // Owned by the transfer thread.
  std::map<CURL*, std::unique_ptr<Transfer>> active;

  Impl(ConnectionSettings s, RedirectFilter f) : settings(std::move(s)), follow_redirect(std::move(f)) {}

  // libcurl calls these; std::mutex::lock throws only on a broken system, which must not cross C.
  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
    static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* user) noexcept {
    static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
  }

  bool set_up() {
    static std::once_flag global_init;
    static CURLcode global_result = CURLE_OK;
    // curl_global_init must run once per process before any handle is made; a failure is
    // remembered, so every later client fails too.
    std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_result != CURLE_OK) return false;
    share = curl_share_init();
    multi = curl_multi_init();
    jar_handle = curl_easy_init();
    if (!share || !multi || !jar_handle) return false;
    // Gives the share our lock functions, with this Impl as user data; cookies, DNS and TLS
    // sessions are then shared by every handle attached to it.
    if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock_share) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_share) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
      return false;
    }
    // An empty COOKIEFILE turns on the cookie engine without reading a file; configure does the
    // same for each transfer.
    return curl_easy_setopt(jar_handle, CURLOPT_SHARE, share) == CURLE_OK &&
           curl_easy_setopt(jar_handle, CURLOPT_COOKIEFILE, "") == CURLE_OK;
  }

  ~Impl() {
    // The thread is stopped before the handles it uses are released, and the share is cleaned up
    // last because the easy and multi handles refer to it.
    shut_down();
    if (jar_handle) curl_easy_cleanup(jar_handle);
    if (multi) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
  }

  void shut_down() {
    {
      std::lock_guard lock(queue_mutex);
      // A second call after the thread was joined returns here.
      if (stopping && !thread.joinable()) return;
      stopping = true;
    }
    // Interrupts curl_multi_poll so run() sees `stopping` without waiting out its one-second poll.
    if (multi) curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    // Done only after the join, because active belongs to the transfer thread.
    for (auto& [easy, transfer] : active) curl_multi_remove_handle(multi, easy);
    active.clear();
    std::lock_guard lock(queue_mutex);
    incoming.clear();
  }

  // Prepares a fresh easy handle for the transfer's current hop.
  bool configure(Transfer& transfer) {
    transfer.release_handle();
    // Each redirect hop starts from an empty response and encoder, so only the final hop's headers
    // and body are returned.
    transfer.response = HttpResponse{};
    transfer.encoder = Base64Encoder{};
    transfer.error.fill('\0');
    // A fresh handle per hop: reusing one through curl_easy_reset leaks its cookie-file list
    // in this libcurl version.
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    transfer.easy = easy;
    const HttpRequest& request = transfer.request;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SHARE, share) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error.data()) == CURLE_OK;
    // Only http and https URLs are accepted, on the first hop and on every redirect.
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // libcurl must not follow redirects itself: finish() follows them hop by hop and asks the
    // filter first.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(settings.connect_timeout.count())) == CURLE_OK;
    // "Slower than one byte per second over the stall time" is: nothing arrived for that long.
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                                static_cast<long>(settings.stall_timeout.count())) == CURLE_OK;
    // Each hop builds its own list; release_handle has already freed the previous one.
    if (!settings.resolve.empty()) {
      for (const auto& entry : settings.resolve) {
        curl_slist* longer = curl_slist_append(transfer.resolve_list, entry.c_str());
        if (!longer) return false;
        transfer.resolve_list = longer;
      }
      ok = ok && curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolve_list) == CURLE_OK;
    }
    if (!settings.trusted_roots_pem.empty()) {
      // CURL_BLOB_COPY makes libcurl copy the PEM text, so the blob may go out of scope.
      curl_blob roots{settings.trusted_roots_pem.data(), settings.trusted_roots_pem.size(), CURL_BLOB_COPY};
      ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK;
    }
    ok = ok && configure_method(easy, request);
    ok = ok && configure_headers(transfer);
    return ok;
  }

  static bool configure_method(CURL* easy, const HttpRequest& request) {
    const std::string& method = request.method;
    // HEAD sends no body and reads none.
    if (method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (method == "GET" && !request.body) return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    const bool usually_has_body = method == "POST" || method == "PUT" || method == "PATCH";
    if (request.body || usually_has_body) {
      // No body on POST/PUT/PATCH is sent as an empty one (Content-Length: 0). libcurl keeps the
      // pointer: it must be the request's own bytes, which live as long as the transfer.
      const char* data = request.body ? request.body->data() : "";
      const curl_off_t size = request.body ? static_cast<curl_off_t>(request.body->size()) : 0;
      if (curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data) != CURLE_OK) {
        return false;
      }
      if (method == "POST") return true;
    }
    // For example, DELETE with a body sets the body fields and then the DELETE verb; a GET with a
    // body is sent the same way, with GET as the verb.
    return curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
  }

  static bool configure_headers(Transfer& transfer) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
      curl_slist* longer = curl_slist_append(list, line.c_str());
      if (longer) list = longer;
      return longer != nullptr;
    };
    bool ok = true;
    for (const auto& [name, value] : transfer.request.headers) {
      // "Name;" is libcurl's way of sending a header with an empty value.
      ok = ok && append(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would otherwise wait for "100 Continue" before sending large bodies.
    if (!has_header(transfer.request.headers, "expect")) ok = ok && append("Expect:");
    // Stored before the setopt check, so release_handle frees the list even when configuring
    // fails.
    transfer.header_list = list;
    return ok && curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, list) == CURLE_OK;
  }

  void start(std::unique_ptr<Transfer> transfer) {
    // A transfer that cannot be set up or added fails at once, on the transfer thread.
    if (!configure(*transfer) || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
      auto done = std::move(transfer->done);
      transfer.reset();
      done(Failure{std::string(kHttpClientFailure)});
      return;
    }
    CURL* easy = transfer->easy;
    // Keyed by easy handle, which is what curl_multi_info_read reports.
    active.emplace(easy, std::move(transfer));
  }

  void finish(CURL* easy, CURLcode result) {
    curl_multi_remove_handle(multi, easy);
    auto node = active.extract(easy);
    // A handle not found in active is ignored.
    if (node.empty()) return;
    std::unique_ptr<Transfer> transfer = std::move(node.mapped());
    if (result != CURLE_OK) {
      // A callback's own reason comes first, then libcurl's detailed buffer, then the generic text
      // for the code.
      std::string text = !transfer->callback_failure.empty() ? transfer->callback_failure
                         : transfer->error[0]                ? std::string(transfer->error.data())
                                                             : curl_easy_strerror(result);
      auto done = std::move(transfer->done);
      transfer.reset();
      done(Failure{std::move(text)});
      return;
    }
    long status = 0;
    char* effective_url = nullptr;
    char* redirect_url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective_url);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect_url);
    const std::string answered_url = effective_url ? effective_url : transfer->request.url;
    const std::string next_url = redirect_url ? redirect_url : "";
    // A 3xx with no target, or with a target the filter rejects, is returned to the caller as it
    // is.
    if (is_followable_status(status) && !next_url.empty() && follow_redirect(answered_url, next_url)) {
      // Counted before the check, so hop number kMaxRedirects + 1 is the first one refused.
      if (++transfer->redirects > kMaxRedirects) {
        auto done = std::move(transfer->done);
        transfer.reset();
        done(Failure{"Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"});
        return;
      }
      transfer->request.url = next_url;
      rewrite_for_redirect(transfer->request, status);
      // The same Transfer, with its completion and redirect count, goes round again with a new
      // handle.
      start(std::move(transfer));
      return;
    }
    HttpResponse response = std::move(transfer->response);
    // For base64 requests the body was built by the encoder, and response.body stays empty until
    // here.
    if (transfer->request.body_as_base64) response.body = transfer->encoder.finish();
    response.status = status;
    response.url = answered_url;
    // A HEAD response has no body that could have been decoded.
    response.body_decoded = transfer->request.method != "HEAD" && has_content_coding(response.headers);
    auto done = std::move(transfer->done);
    transfer.reset();
    done(std::move(response));
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> arrived;
      {
        std::lock_guard lock(queue_mutex);
        if (stopping) return;
        arrived.swap(incoming);
      }
      // Transfers are started only on this thread, so active needs no lock.
      for (auto& transfer : arrived) start(std::move(transfer));
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      // Waits up to 1000 ms for socket activity or for a wakeup from send() or shut_down().
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpClient::HttpClient(ConnectionSettings settings, RedirectFilter follow_redirect)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(follow_redirect))) {
  // The thread is started only once set-up has succeeded, so a throw leaves no thread behind.
  if (!impl_->set_up()) throw std::runtime_error(std::string(kHttpClientFailure));
  // The thread holds the raw Impl pointer; shut_down joins it before Impl is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest request, HttpCompletion done) {
  auto transfer = std::make_unique<Transfer>(std::move(request), std::move(done));
  {
    std::lock_guard lock(impl_->queue_mutex);
    if (!impl_->stopping) {
      impl_->incoming.push_back(std::move(transfer));
    }
  }
  // If the transfer is still held here, the client was stopping: the completion runs at once on
  // the caller's thread with the client failure.
  if (transfer) {
    auto refused = std::move(transfer->done);
    transfer.reset();
    refused(Failure{std::string(kHttpClientFailure)});
    return;
  }
  // Wakes the poll so the new transfer starts without waiting out the timeout.
  curl_multi_wakeup(impl_->multi);
}

void HttpClient::add_cookie_line(const std::string& line) {
  std::lock_guard lock(impl_->jar_mutex);
  // The line is passed to libcurl's COOKIELIST option as given, and the result is not checked.
  curl_easy_setopt(impl_->jar_handle, CURLOPT_COOKIELIST, line.c_str());
}

std::vector<std::string> HttpClient::cookie_lines() const {
  std::lock_guard lock(impl_->jar_mutex);
  curl_slist* list = nullptr;
  std::vector<std::string> lines;
  // Lines come back in libcurl's cookie-file format; a failed read gives no lines.
  if (curl_easy_getinfo(impl_->jar_handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
  for (curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
  curl_slist_free_all(list);
  return lines;
}

void HttpClient::stop() {
  // Stops the transfer thread; after this, send() calls fail at once.
  impl_->shut_down();
}

}  // namespace n6::host
