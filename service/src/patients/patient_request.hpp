// The bodies of the patient calls and of the pushed patient kinds, checked field by field into
// the fields a patient stores: `name`, `phone`, `age`, `gender`, `description` and `conditions`
// (a list of names). Online, fields these calls do not take are ignored; a pushed body keeps
// them and may lack required fields (http/body_reader.hpp). Failures throw the validation error
// with every field's message.
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"
#include "http/body_reader.hpp"

namespace n6::service::patients {

struct CreateRequest {
  std::optional<std::string> id;  // the client's party id (offline-made, or its retry key)
  Json fields;                    // every stored field, defaults filled in
};

CreateRequest read_create_request(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);
// Only the fields the body carries.
Json read_update_request(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

// Trimmed, inner runs of whitespace collapsed to one space.
std::string normalize_condition(const std::string& name);

}  // namespace n6::service::patients
