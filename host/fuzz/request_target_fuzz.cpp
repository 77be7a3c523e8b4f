// Fuzz target: reducing a client address onto the API base. Whatever the client writes, a request
// goes to the API origin, under the API base path, without dot segments.
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api_base.h"
#include "transport/request_target.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

const n6::host::ApiBase& base_for(std::uint8_t selector) {
  static const n6::host::ApiBase bases[] = {
      *n6::host::parse_api_base("http://127.0.0.1:8080/api"),
      *n6::host::parse_api_base("https://clinic.example/api///"),
      *n6::host::parse_api_base("https://clinic.example:8443/v2/api"),
      *n6::host::parse_api_base("http://localhost"),
  };
  return bases[selector % std::size(bases)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& base = base_for(data[0]);
  const std::string_view client_url(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto target = n6::host::build_request_target(base, client_url);
  if (!target) {
    check(target.error().starts_with("invalid URL: "));
    return 0;
  }
  const std::string& url = target.value().url;
  check(n6::host::is_api_origin(base, url));
  auto parsed = boost::urls::parse_uri(url);
  check(parsed.has_value());
  check(!parsed->has_fragment());
  check(std::string(parsed->encoded_path()) == target.value().path);
  check(target.value().path.starts_with(base.path));
  // Nothing left for a server to resolve upwards, whether or not it decodes escapes.
  boost::urls::url normalized(*parsed);
  normalized.normalize_path();
  check(normalized.encoded_path() == parsed->encoded_path());
  return 0;
}
