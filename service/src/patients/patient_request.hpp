// The bodies of the patient calls, checked field by field into the fields a patient stores:
// `name`, `phone`, `age`, `gender`, `description` and `conditions` (a list of names). Fields
// these calls do not take are ignored. Failures throw the validation error with every field's
// message.
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"

namespace n6::service::patients {

struct CreateRequest {
  std::optional<std::string> id;  // the client's party id (offline-made, or its retry key)
  Json fields;                    // every stored field, defaults filled in
};

CreateRequest read_create_request(const Json& body);
// Only the fields the body carries.
Json read_update_request(const Json& body);

// Trimmed, inner runs of whitespace collapsed to one space.
std::string normalize_condition(const std::string& name);

}  // namespace n6::service::patients
