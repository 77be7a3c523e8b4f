/*
 * Merges field changes by last writer wins, using an object of per-field clock texts kept beside
 * the document. merge_fields either writes each changed field or reports it as lost. clocks_for
 * stamps every field of a new document alike. online_stamp picks a stamp after every parseable
 * stored clock, so a merge made with it writes every field it is given.
 */
#include "sync/field_merge.hpp"

namespace n6::service::sync {

MergeResult merge_fields(Json& document, Json& clocks, const Json& changes, const HlcStamp& stamp) {
  MergeResult out;
  const std::string stamp_text = format_hlc(stamp);
  for (const auto& [field, value] : changes.items()) {
    auto stored = clocks.find(field);
    if (stored != clocks.end() && stored->is_string()) {
      auto stored_stamp = parse_hlc(stored->get<std::string>());
      // Equal stamps let the incoming value through: only a strictly newer stored stamp keeps the
      // old value.
      if (stored_stamp && compare_hlc(*stored_stamp, stamp) > 0) {
        auto kept = document.find(field);
        out.lost.push_back(
            {field, kept == document.end() ? Json(nullptr) : *kept, value, stored->get<std::string>()});
        continue;
      }
    }
    document[field] = value;
    clocks[field] = stamp_text;
    out.written.push_back(field);
  }
  return out;
}

Json clocks_for(const Json& document, const HlcStamp& stamp) {
  Json clocks = Json::object();
  const std::string stamp_text = format_hlc(stamp);
  for (const auto& [field, value] : document.items()) clocks[field] = stamp_text;
  return clocks;
}

HlcStamp online_stamp(const Json& clocks, const std::string& operation_id, TimeMs now) {
  HlcStamp stamp{now, 0, "service", operation_id};
  for (const auto& [field, text] : clocks.items()) {
    if (!text.is_string()) continue;
    auto held = parse_hlc(text.get<std::string>());
    // The running stamp only grows, so it ends after every parseable held stamp, whatever the key
    // order; e.g. now 1000 and a held stamp at 1000 with counter 3 give 1000 with counter 4.
    if (held && compare_hlc(*held, stamp) >= 0) {
      stamp.physical_ms = held->physical_ms;
      stamp.logical = held->logical + 1;
    }
  }
  return stamp;
}

}  // namespace n6::service::sync
