// The bodies of the tooth-note calls, checked field by field. A create takes an optional `id`,
// `toothNumbers` (at least one FDI permanent tooth: 11–18, 21–28, 31–38, 41–48) and `noteText`
// (1–2,000 characters); an update takes `noteText`, `manualOffsetX` and `manualOffsetY` (finite
// numbers or null), at least one of them. Online, fields these calls do not take are ignored; a
// pushed body is read by the same readers in their pushed form (http/body_reader.hpp). Failures
// throw the validation error with every field's message.
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"
#include "http/body_reader.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::tooth_notes {

struct CreateRequest {
  std::optional<std::string> id;  // the client's note id (offline-made, or its retry key)
  Json fields;                    // toothNumbers (without repeats) and noteText
};

CreateRequest read_create_request(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);
// Only the fields the body carries.
Json read_update_request(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

// A pushed "dental.tooth_note.upsert" body: a create request when it names teeth, else an
// update request.
using sync::PushedBody;
PushedBody read_pushed_body(const Json& body);

bool is_fdi_permanent_tooth(const Json& value);

}  // namespace n6::service::tooth_notes
