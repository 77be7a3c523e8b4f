/*
 * Turns a request body into the patient fields that are stored, with one Reader method per field.
 * Each method either returns the cleaned value or records a field error through fail and returns
 * nothing. Both readers call these methods only for fields the body has, then hand the collected
 * fields to finish. Create fills absent optional fields with defaults and treats a null or empty
 * phone as none. Update keeps only the fields that are present, and its phone may not be null.
 */
#include "patients/patient_request.hpp"

#include <cctype>
#include <regex>
#include <vector>

#include "common/security.hpp"
#include "http/body_reader.hpp"
#include "patients/patient_text.hpp"

namespace n6::service::patients {

namespace {

// These lengths are counted in code points through utf8_length. kMaxPhoneDigits is the exception:
// it counts ASCII digits after normalisation.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMinPhone = 3;
constexpr std::size_t kMaxPhone = 32;
constexpr std::size_t kMaxPhoneDigits = 15;
constexpr std::size_t kMaxDescription = 10000;
constexpr std::size_t kMaxConditionName = 120;
constexpr std::size_t kMaxConditions = 50;
constexpr std::int64_t kMaxAge = 150;

class Reader : public http::BodyReader {
 public:
  using BodyReader::BodyReader;

  std::optional<std::string> name() {
    const Json& v = at("name");
    // The comma operator records the error and yields nullopt in one return.
    if (!v.is_string()) return fail("name", "invalid_type", "Name is required"), std::nullopt;
    // The name is trimmed before the length check, so a name made only of spaces counts as empty.
    std::string name = trim(v.get<std::string>());
    const auto length = utf8_length(name);
    if (length < 1) return fail("name", "too_small", "Name is required"), std::nullopt;
    if (length > kMaxName)
      return fail("name", "too_big", "Name must be at most 255 characters"), std::nullopt;
    return name;
  }

  // An integer 0–150; a text in Latin or Arabic-Indic digits counts as its number.
  std::optional<std::int64_t> age() {
    Json v = at("age");
    if (v.is_string()) {
      // Example: " ٤٢ " normalises and trims to "42" and parses as 42. "42.0" parses as a float,
      // and the next step turns it into 42. "4a" fails the pattern, stays a string and is refused.
      static const std::regex kNumber(R"(-?\d+(\.\d+)?)");
      const std::string text = trim(normalize_digits(v.get<std::string>()));
      if (std::regex_match(text, kNumber)) v = Json::parse(text, nullptr, false);
    }
    // A float equal to its whole part, such as 30.0, becomes that integer. 30.5 stays a float and
    // is refused below.
    if (v.is_number_float() &&
        v.get<double>() == static_cast<double>(static_cast<std::int64_t>(v.get<double>())))
      v = static_cast<std::int64_t>(v.get<double>());
    // An unsigned value is also bounded by its unsigned reading, not only by its signed one.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > kMaxAge ||
        (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxAge)))
      return fail("age", "invalid_value", "Age must be a whole number from 0 to 150"), std::nullopt;
    return v.get<std::int64_t>();
  }

  // The phone with its digits in ASCII; `nullable` lets null (and, on create, "") stand for none.
  std::optional<Json> phone(bool nullable) {
    const Json& v = at("phone");
    // Null is accepted only when nullable. On update, a null phone is an invalid_type error.
    if (v.is_null() && nullable) return Json(nullptr);
    if (!v.is_string()) return fail("phone", "invalid_type", "Phone number must be text"), std::nullopt;
    const std::string typed = trim(v.get<std::string>());
    if (typed.empty() && nullable) return Json(nullptr);
    const auto length = utf8_length(typed);
    if (length < kMinPhone)
      return fail("phone", "too_small", "Phone number must be at least 3 characters"), std::nullopt;
    if (length > kMaxPhone)
      return fail("phone", "too_big", "Phone number must be at most 32 characters"), std::nullopt;
    // Length is checked on the typed text, and digits on the normalised text. "٠١٢" is three code
    // points and becomes "012". A space, plus sign or dash fails the digit check.
    const std::string digits = normalize_digits(typed);
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return fail("phone", "invalid_string", "Phone number must contain digits only"), std::nullopt;
    if (digits.size() > kMaxPhoneDigits)
      return fail("phone", "too_big", "Phone number must contain at most 15 digits"), std::nullopt;
    return Json(digits);
  }

  std::optional<Json> gender() {
    const Json& v = at("gender");
    if (v.is_null()) return Json(nullptr);
    // Any other value is refused, including a number or a differently cased word, since the
    // comparison is exact.
    if (v == "male" || v == "female" || v == "unspecified") return v;
    return fail("gender", "invalid_enum", "Gender must be male, female or unspecified"), std::nullopt;
  }

  std::optional<std::string> description() {
    const Json& v = at("description");
    // The description is stored untrimmed, unlike the name and phone.
    if (!v.is_string()) return fail("description", "invalid_type", "Description must be text"), std::nullopt;
    if (utf8_length(v.get<std::string>()) > kMaxDescription)
      return fail("description", "too_big", "Description must be at most 10000 characters"), std::nullopt;
    return v.get<std::string>();
  }

  // Normalised names, without repeats (compared case-insensitively), at most 50.
  std::optional<Json> conditions() {
    const Json& v = at("conditions");
    if (!v.is_array())
      return fail("conditions", "invalid_type", "Conditions must be a list of names"), std::nullopt;
    Json names = Json::array();
    std::vector<std::string> seen;
    for (const auto& entry : v) {
      if (!entry.is_string())
        return fail("conditions", "invalid_type", "Conditions must be a list of names"), std::nullopt;
      // Each name is normalised before its length is checked, so an entry of only spaces is
      // refused as too short.
      const std::string name = normalize_condition(entry.get<std::string>());
      const auto length = utf8_length(name);
      if (length < 1 || length > kMaxConditionName)
        return fail("conditions", "invalid_value", "Each condition must be 1 to 120 characters"),
               std::nullopt;
      const std::string folded = to_lower_ascii(name);
      // Repeats are dropped silently and the first spelling is kept: ["Diabetes", "diabetes "]
      // stores only "Diabetes".
      if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
      seen.push_back(folded);
      names.push_back(name);
    }
    // The limit is applied after repeats are removed, so 60 entries naming 50 distinct conditions
    // pass.
    if (names.size() > kMaxConditions)
      return fail("conditions", "too_big", "A patient can have at most 50 conditions"), std::nullopt;
    return names;
  }
};

// An empty optional, such as a field that failed, leaves the field out instead of writing null.
template <typename T>
void put(Json& fields, const char* name, const std::optional<T>& value) {
  if (value) fields[name] = *value;
}

}  // namespace

// Example: "  high   blood\tpressure " becomes "high blood pressure". Each inner run of whitespace
// becomes one space, and trimming first keeps spaces off both ends.
std::string normalize_condition(const std::string& name) {
  std::string out;
  bool space = false;
  for (char c : trim(name)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

CreateRequest read_create_request(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  CreateRequest request;
  Json fields = Json::object();
  // A null id counts as no id. A UUID is stored lower-cased, so the same id written in any case
  // names the same patient.
  if (r.has("id") && !r.at("id").is_null()) {
    if (r.at("id").is_string() && security::is_uuid(r.at("id").get<std::string>()))
      request.id = to_lower_ascii(r.at("id").get<std::string>());
    else
      r.fail("id", "invalid_string", "id must be a UUID");
  }
  // Only name and age are required. The header says a pushed body may lack them.
  if (r.required("name", "Name is required")) put(fields, "name", r.name());
  if (r.required("age", "Age is required")) put(fields, "age", r.age());
  // value_or gives a failed field a placeholder so that fields stays complete; the recorded error
  // still reaches finish.
  if (r.has("phone"))
    fields["phone"] = r.phone(true).value_or(nullptr);
  else
    r.fill_default(fields, "phone", nullptr);
  if (r.has("gender"))
    fields["gender"] = r.gender().value_or(nullptr);
  else
    r.fill_default(fields, "gender", nullptr);
  if (r.has("description"))
    fields["description"] = r.description().value_or("");
  else
    r.fill_default(fields, "description", "");
  if (r.has("conditions"))
    fields["conditions"] = r.conditions().value_or(Json::array());
  else
    r.fill_default(fields, "conditions", Json::array());
  request.fields = r.finish(std::move(fields));
  return request;
}

Json read_update_request(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = Json::object();
  // A field the body lacks is left out, so the update leaves it unchanged. The phone is read with
  // nullable set to false.
  if (r.has("name")) put(fields, "name", r.name());
  if (r.has("age")) put(fields, "age", r.age());
  if (r.has("phone")) put(fields, "phone", r.phone(false));
  if (r.has("gender")) put(fields, "gender", r.gender());
  if (r.has("description")) put(fields, "description", r.description());
  if (r.has("conditions")) put(fields, "conditions", r.conditions());
  return r.finish(std::move(fields));
}

}  // namespace n6::service::patients
