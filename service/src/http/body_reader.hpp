// The common part of a request body's field-by-field check: each reader method checks one
// field and records what is wrong; `finish()` then refuses the request with every recorded
// field (the first one's message as the summary). Feature areas derive their readers from it,
// and one reader per body serves the online route and the pushed operation of the same kind.
//
// A pushed body comes from a device's outbox, which may hold bodies an older client wrote. The
// tolerance such bodies need is this, and only this:
//   - a field the request requires may be missing (it stays absent: no default is filled in);
//   - a field the reader does not take is kept as sent (the stored row keeps what it carried);
//   - every field the body does carry passes the same checks and limits as online.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/common.hpp"

namespace n6::service::http {

enum class BodyOrigin {
  Online,  // a request of the online route
  Pushed,  // the body of a pushed operation
};

class BodyReader {
 public:
  explicit BodyReader(const Json& body, BodyOrigin origin = BodyOrigin::Online)
      : body_(body), origin_(origin) {}

  bool pushed() const { return origin_ == BodyOrigin::Pushed; }
  bool has(const char* field) {
    taken_.insert(field);
    return body_.contains(field);
  }
  const Json& at(const char* field) {
    taken_.insert(field);
    return body_.at(field);
  }
  // A field the reader passes over on purpose (it is not kept from a pushed body either).
  void skip(const char* field) { taken_.insert(field); }
  // Whether a field the request requires is there; online, a missing one is refused with
  // `message` (pushed, it may be missing).
  bool required(const char* field, const std::string& message) {
    if (has(field)) return true;
    if (!pushed()) fail(field, "required", message);
    return false;
  }
  // The value of a missing optional field: online, `fallback`; pushed, none.
  void fill_default(Json& fields, const char* field, Json fallback) const {
    if (!pushed()) fields[field] = std::move(fallback);
  }
  void fail(const std::string& field, const std::string& code, const std::string& message) {
    errors_.push_back({field, code, message});
  }
  void finish() const {
    if (!errors_.empty()) throw validation_error(errors_.front().message, errors_);
  }
  // `finish()`, then `fields` with, for a pushed body, the fields the reader did not take.
  Json finish(Json fields) const {
    finish();
    if (pushed())
      for (const auto& [field, value] : body_.items())
        if (!taken_.contains(field) && !fields.contains(field)) fields[field] = value;
    return fields;
  }

 private:
  const Json& body_;
  BodyOrigin origin_;
  std::set<std::string> taken_;
  std::vector<FieldError> errors_;
};

}  // namespace n6::service::http
