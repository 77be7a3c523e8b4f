#pragma once
// The request record of api_request (`request` argument), decoded from its JSON form.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../result.h"

namespace n6::host {

struct ApiRequestRecord {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body_text;
  std::optional<std::string> body_base64;
  bool body_is_base64 = false;
};

// `method`, `url` (text), `headers` (object of texts) and `bodyIsBase64` (boolean) are required;
// `bodyText` and `bodyBase64` are text or null and may be left out. Refusals read like the
// command table's: "invalid args for command `api_request`: missing field `url`".
Result<ApiRequestRecord> decode_api_request_record(const nlohmann::json& request);

}  // namespace n6::host
