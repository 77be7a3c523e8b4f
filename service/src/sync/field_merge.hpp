// Last writer wins per field: an incoming write of a field lands unless the field's stored
// clock is newer. The stored entity keeps one clock stamp per field.
#pragma once

#include <string>
#include <vector>

#include "common/common.hpp"
#include "sync/hybrid_clock.hpp"

namespace n6::service::sync {

struct LostField {
  std::string field;
  Json kept_value;      // the stored value that stays
  Json incoming_value;  // the value that was not written
  std::string kept_clock;
};

struct MergeResult {
  std::vector<std::string> written;
  std::vector<LostField> lost;
};

// Writes each field of `changes` into `document` (and its stamp into `clocks`) unless the
// field's stored clock is newer than `stamp`. A field without a stored clock, or with one
// that does not parse, is written.
MergeResult merge_fields(Json& document, Json& clocks, const Json& changes, const HlcStamp& stamp);

// Clocks for every field of a new document.
Json clocks_for(const Json& document, const HlcStamp& stamp);

// The stamp of an online change: the service's clock, placed after every stamp in `clocks`, so
// the change a person just made is the one kept.
HlcStamp online_stamp(const Json& clocks, const std::string& operation_id, TimeMs now);

}  // namespace n6::service::sync
