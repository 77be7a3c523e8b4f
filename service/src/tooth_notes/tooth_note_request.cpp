/*
 * Checks tooth-note create and update bodies through a BodyReader subclass. Its field readers
 * record a failure and return nullopt instead of stopping, so every bad field is reported
 * together. A create needs teeth and text. An update needs at least one of the text and the two
 * offsets. read_pushed_body chooses between the two by whether the body has a toothNumbers key.
 */
#include "tooth_notes/tooth_note_request.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/security.hpp"
#include "http/body_reader.hpp"

namespace n6::service::tooth_notes {

namespace {

constexpr std::size_t kMaxNoteText = 2000;
constexpr const char* kTeethMessage =
    "Tooth numbers must be FDI permanent teeth (11-18, 21-28, 31-38, 41-48), at least one";

class Reader : public http::BodyReader {
 public:
  using BodyReader::BodyReader;

  // A valid UUID is lowercased, so the same id in any letter case names the same note.
  std::optional<std::string> id() {
    const Json& v = at("id");
    if (v.is_string() && security::is_uuid(v.get<std::string>())) return to_lower_ascii(v.get<std::string>());
    fail("id", "invalid_string", "id must be a UUID");
    return std::nullopt;
  }

  // Length counts UTF-8 characters, not bytes, so 2000 accented letters pass even though they take
  // more bytes.
  std::optional<std::string> note_text() {
    const Json& v = at("noteText");
    if (!v.is_string()) return fail("noteText", "invalid_type", "Note text is required"), std::nullopt;
    const auto length = utf8_length(v.get<std::string>());
    if (length < 1) return fail("noteText", "too_small", "Note text is required"), std::nullopt;
    if (length > kMaxNoteText)
      return fail("noteText", "too_big", "Note text must be at most 2000 characters"), std::nullopt;
    return v.get<std::string>();
  }

  // The teeth in the order given, each once.
  std::optional<Json> tooth_numbers() {
    const Json& v = at("toothNumbers");
    if (!v.is_array() || v.empty() || !std::all_of(v.begin(), v.end(), is_fdi_permanent_tooth))
      return fail("toothNumbers", "invalid_value", kTeethMessage), std::nullopt;
    // Repeats are dropped and the first occurrence is kept, so [11, 12, 11] becomes [11, 12].
    // Every element was already checked as an integer tooth.
    Json teeth = Json::array();
    for (const auto& tooth : v)
      if (std::find(teeth.begin(), teeth.end(), tooth) == teeth.end()) teeth.push_back(tooth.get<int>());
    return teeth;
  }

  std::optional<Json> offset(const char* field) {
    const Json& v = at(field);
    // Null is accepted and kept, so an update can clear an offset. Infinities and NaN are refused.
    if (v.is_null() || (v.is_number() && std::isfinite(v.get<double>()))) return v;
    fail(field, "invalid_type", std::string(field) + " must be a finite number or null");
    return std::nullopt;
  }
};

}  // namespace

// Accepts an integer whose tens digit is 1–4 and units digit is 1–8: 36 is quadrant 3, position 6,
// so it passes, while 19 and 50 fail. The unsigned check runs before the signed read so huge
// values cannot wrap. -11 gives quadrant -1, and 11.0 is not an integer.
bool is_fdi_permanent_tooth(const Json& value) {
  if (!value.is_number_integer()) return false;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > 48) return false;
  const auto number = value.get<std::int64_t>();
  const auto quadrant = number / 10;
  const auto position = number % 10;
  return quadrant >= 1 && quadrant <= 4 && position >= 1 && position <= 8;
}

CreateRequest read_create_request(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  CreateRequest request;
  Json fields = Json::object();
  r.skip("partyId");  // the patient is the path's (online) or the payload's (pushed)
  // An explicit null id counts as no id.
  if (r.has("id") && !r.at("id").is_null()) request.id = r.id();
  // Teeth are read only when present; a missing key is already reported by required with the teeth
  // message.
  if (r.required("toothNumbers", kTeethMessage))
    if (auto teeth = r.tooth_numbers()) fields["toothNumbers"] = *teeth;
  // Every client sends a new note's text, so a pushed create without one is refused as well:
  // a note with no text would reach every replica.
  if (!r.has("noteText"))
    r.fail("noteText", "required", "Note text is required");
  else if (auto text = r.note_text())
    fields["noteText"] = *text;
  request.fields = r.finish(std::move(fields));
  return request;
}

Json read_update_request(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = Json::object();
  r.skip("id");
  r.skip("partyId");
  if (r.has("noteText"))
    if (auto text = r.note_text()) fields["noteText"] = *text;
  for (const char* field : {"manualOffsetX", "manualOffsetY"})
    if (r.has(field))
      if (auto value = r.offset(field)) fields[field] = *value;
  // Calling finish before the empty check lets bad fields report their own messages. For example,
  // {"noteText": ""} fails on the text instead of on "At least one field is required".
  r.finish();
  if (fields.empty()) throw validation_error("At least one field is required");
  return r.finish(std::move(fields));
}

PushedBody read_pushed_body(const Json& body) {
  // Any body with a toothNumbers key, even null, is read as a create and flagged true. Every other
  // body is read as an update.
  if (body.contains("toothNumbers"))
    return {true, read_create_request(body, http::BodyOrigin::Pushed).fields};
  return {false, read_update_request(body, http::BodyOrigin::Pushed)};
}

}  // namespace n6::service::tooth_notes
