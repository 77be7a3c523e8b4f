// The common part of a request body's field-by-field check: each reader method checks one
// field and records what is wrong; `finish()` then refuses the request with every recorded
// field (the first one's message as the summary). Feature areas derive their readers from it.
#pragma once

#include <string>
#include <vector>

#include "common/common.hpp"

namespace n6::service::http {

class BodyReader {
 public:
  explicit BodyReader(const Json& body) : body_(body) {}

  bool has(const char* field) const { return body_.contains(field); }
  const Json& at(const char* field) const { return body_.at(field); }
  void fail(const std::string& field, const std::string& code, const std::string& message) {
    errors_.push_back({field, code, message});
  }
  void finish() const {
    if (!errors_.empty()) throw validation_error(errors_.front().message, errors_);
  }

 private:
  const Json& body_;
  std::vector<FieldError> errors_;
};

}  // namespace n6::service::http
