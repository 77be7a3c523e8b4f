// api_request against raw libcurl, both fetching the same bodies from one loopback server in the
// same run. Prints, per body size, the median time of each and their ratio (transport / raw).
// The transport's time is the whole command: the request record in, the response record (with
// the body as base64) out. Raw libcurl reuses one handle and keeps the body as bytes.
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "session/session_setup.h"
#include "test_http_server.h"
#include "transport/api_request.h"

namespace {

using namespace n6::host;
using Clock = std::chrono::steady_clock;

// A Platform with no user data folder and a disk_space that always fails; HostState needs a
// Platform, and the benchmark issues only API requests.
class BenchPlatform : public Platform {
 public:
  std::optional<std::filesystem::path> user_data_folder() const override { return std::nullopt; }
  Result<DiskSpace> disk_space(const std::filesystem::path&) const override { return Failure{"unused"}; }
};

// This is the libcurl write callback. It appends each chunk to the std::string given as
// CURLOPT_WRITEDATA and returns the full count, because returning less makes libcurl end the
// transfer with a write error.
size_t keep_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The vector is taken by value, so sorting leaves the caller's copy untouched. The element at
// size/2 is the middle for 15 rounds (index 7) and the upper middle value for an even count.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Bodies {
  std::string small = std::string(1024, 'a');
  // The 8 MiB body is filled from each byte's position multiplied and shifted, so its content
  // varies along the body instead of repeating one byte.
  std::string large = [] {
    std::string bytes(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
  }();
};

}  // namespace

int main(int argc, char** argv) {
  // The round count comes from the first argument and defaults to 15.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  Bodies bodies;
  // Any target ending in "/large" gets the 8 MiB body and every other target the 1 KiB one, both
  // with status 200.
  testing::TestHttpServer server([&](const testing::SeenRequest& seen) {
    const bool large = seen.target.ends_with("/large");
    return testing::Reply{
        200, {{"Content-Type", "application/octet-stream"}}, large ? bodies.large : bodies.small};
  });

  std::string pattern = (std::filesystem::temp_directory_path() / "n6-transport-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string. The directory
  // serves as both data directories of the host state and is removed at the end.
  const std::filesystem::path data_dir(::mkdtemp(pattern.data()));
  BenchPlatform platform;
  const ApiBase base = *parse_api_base(server.origin() + "/api");
  // Events from the host state are discarded.
  auto state = std::make_unique<HostState>(data_dir, data_dir, base, platform,
                                           [](const std::string&, const nlohmann::json&) {});
  load_persisted_session(*state);

  // One handle is reused for every raw request, so libcurl can keep its connection between them.
  CURL* raw = curl_easy_init();
  std::string raw_body;
  curl_easy_setopt(raw, CURLOPT_WRITEFUNCTION, &keep_body);
  curl_easy_setopt(raw, CURLOPT_WRITEDATA, &raw_body);
  curl_easy_setopt(raw, CURLOPT_ACCEPT_ENCODING, "gzip");

  // Returns the mean microseconds per request over count requests. The body buffer is cleared
  // before each transfer so it never accumulates, and any failed transfer aborts the run.
  auto time_raw = [&](const std::string& path, int count) {
    const std::string url = server.origin() + "/api/v1/" + path;
    curl_easy_setopt(raw, CURLOPT_URL, url.c_str());
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      raw_body.clear();
      if (curl_easy_perform(raw) != CURLE_OK) std::abort();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
  };
  // Returns the mean microseconds per request. Each request waits on a promise that the completion
  // callback fulfils, so requests run one after another and each includes the hand-back of the
  // result. A failure or a non-200 status aborts.
  auto time_transport = [&](const std::string& path, int count) {
    const nlohmann::json request{
        {"method", "GET"},     {"url", "/v1/" + path},  {"headers", nlohmann::json::object()},
        {"bodyText", nullptr}, {"bodyBase64", nullptr}, {"bodyIsBase64", false}};
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      std::promise<Result<nlohmann::json>> answer;
      run_api_request(*state, request,
                      [&](Result<nlohmann::json> result) { answer.set_value(std::move(result)); });
      auto result = answer.get_future().get();
      if (!result || result.value()["status"] != 200) std::abort();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
  };

  struct Size {
    const char* label;
    const char* path;
    int per_round;
  };
  // Each timed sample is the mean of 200 small or 4 large requests.
  const Size sizes[] = {{"1 KiB", "small", 200}, {"8 MiB", "large", 4}};
  bool within_goal = true;
  for (const auto& size : sizes) {
    // Warm-up results are thrown away.
    time_raw(size.path, size.per_round);  // warm up connections and caches
    time_transport(size.path, size.per_round);
    std::vector<double> raw_times;
    std::vector<double> transport_times;
    for (int round = 0; round < rounds; ++round) {  // interleaved, so drift hits both alike
      raw_times.push_back(time_raw(size.path, size.per_round));
      transport_times.push_back(time_transport(size.path, size.per_round));
    }
    const double raw_median = median(raw_times);
    const double transport_median = median(transport_times);
    // A transport median of 110 us over a raw median of 100 us gives 1.10, which still meets the
    // goal; 111 us gives 1.11, which does not.
    const double ratio = transport_median / raw_median;
    // The goal holds only if every size meets it.
    within_goal = within_goal && ratio <= 1.1;
    std::printf("%-6s raw libcurl %10.1f us   api_request %10.1f us   ratio %.2f\n", size.label, raw_median,
                transport_median, ratio);
  }
  // The exit code stays 0 whether or not the goal is met; the outcome is only printed.
  std::printf("goal ratio <= 1.10: %s\n", within_goal ? "met" : "not met");
  curl_easy_cleanup(raw);
  // The host state is destroyed before its data directory is deleted.
  state.reset();
  std::filesystem::remove_all(data_dir);
  return 0;
}
