/*
 * Checks request bodies of the doctors area and builds the fields to store from them. Reader adds
 * typed checks to BodyReader: each check either returns a value or records a field error and
 * returns nothing, so one body gathers every error before finish throws them together. put stores
 * only successful values. Create readers require some fields and fill defaults for the others,
 * while update readers include just the fields sent. Services and schedules check each entry and
 * report errors under paths such as "services.2.name".
 */
#include "doctors/doctor_request.hpp"

#include <cctype>
#include <regex>
#include <set>

#include "common/money.hpp"
#include "common/security.hpp"
#include "doctors/doctor_share.hpp"
#include "patients/patient_text.hpp"

namespace n6::service::doctors {

namespace {

// Caps both the services list and the serviceIds list.
constexpr std::size_t kMaxServices = 100;
constexpr std::size_t kMaxScheduleEntries = 7;
constexpr const char* kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};

// `return fail(...), std::nullopt` records the error and then returns nothing, so a caller only
// needs to skip storing the field.
class Reader : public http::BodyReader {
 public:
  using BodyReader::BodyReader;

  // A trimmed text of `min`–`max` characters; null (and, when `empty_is_null`, "") stands for
  // none when `nullable`.
  std::optional<Json> text(const char* field, std::size_t min, std::size_t max, bool nullable,
                           bool empty_is_null = true) {
    const Json& v = at(field);
    if (v.is_null() && nullable) return Json(nullptr);
    if (!v.is_string())
      return fail(field, "invalid_type", std::string(field) + " must be text"), std::nullopt;
    // Length is counted in UTF-8 characters after trimming: "  ab " becomes "ab", length 2.
    const std::string value = trim(v.get<std::string>());
    // Blank text counts as none only when nullable, and otherwise a minimum of 1 fails it as too
    // small.
    if (value.empty() && nullable && empty_is_null) return Json(nullptr);
    const auto length = utf8_length(value);
    if (length < min)
      return fail(field, "too_small",
                  std::string(field) + " must be at least " + std::to_string(min) +
                      (min == 1 ? " character" : " characters")),
             std::nullopt;
    if (length > max)
      return fail(field, "too_big",
                  std::string(field) + " must be at most " + std::to_string(max) + " characters"),
             std::nullopt;
    return Json(value);
  }

  // 3–32 characters, digits only (stored in ASCII), at most 15 digits; null or "" is none.
  std::optional<Json> phone(const char* field) {
    const Json& v = at(field);
    if (v.is_null()) return Json(nullptr);
    if (!v.is_string()) return fail(field, "invalid_type", "Phone number must be text"), std::nullopt;
    const std::string typed = trim(v.get<std::string>());
    // Blank input is none, like null.
    if (typed.empty()) return Json(nullptr);
    const auto length = utf8_length(typed);
    // The length limits apply to the typed text, and the 15-digit limit applies to the normalized
    // result.
    if (length < 3)
      return fail(field, "too_small", "Phone number must be at least 3 characters"), std::nullopt;
    if (length > 32)
      return fail(field, "too_big", "Phone number must be at most 32 characters"), std::nullopt;
    const std::string digits = patients::normalize_digits(typed);
    // Any character left after normalizing that is not an ASCII digit fails the number.
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return fail(field, "invalid_string", "Phone number must contain digits only"), std::nullopt;
    if (digits.size() > 15)
      return fail(field, "too_big", "Phone number must contain at most 15 digits"), std::nullopt;
    return Json(digits);
  }

  std::optional<Json> email() {
    auto value = text("email", 1, 320, true);
    if (!value || value->is_null()) return value;
    static const std::regex kEmail(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
    if (!std::regex_match(value->get<std::string>(), kEmail))
      return fail("email", "invalid_string", "Enter a valid e-mail address"), std::nullopt;
    return value;
  }

  std::optional<Json> one_of(const char* field, std::initializer_list<const char*> allowed, bool nullable,
                             const std::string& message) {
    const Json& v = at(field);
    // A null on a non-nullable field falls through to the enum error. Matching is exact and
    // case-sensitive, so "Male" fails.
    if (v.is_null() && nullable) return Json(nullptr);
    if (v.is_string())
      for (const char* option : allowed)
        if (v == option) return v;
    return fail(field, "invalid_enum", message), std::nullopt;
  }

  // A calendar date "YYYY-MM-DD", or null.
  std::optional<Json> date(const char* field) {
    const Json& v = at(field);
    if (v.is_null()) return Json(nullptr);
    static const std::regex kDate(R"((\d{4})-(\d{2})-(\d{2}))");
    std::smatch m;
    const std::string text = v.is_string() ? v.get<std::string>() : std::string();
    // The format is checked first and the calendar next: 2024-02-29 passes, while 2023-02-29 and
    // 1900-02-29 fail. A non-text value becomes "" and fails.
    if (std::regex_match(text, m, kDate)) {
      // The groups hold at most four digits, so stoi cannot overflow.
      const int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
      static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      if (month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return Json(text);
    }
    return fail(field, "invalid_date", "Enter a date as YYYY-MM-DD"), std::nullopt;
  }

  // 0–100 with at most two decimals; null only when `nullable`.
  std::optional<Json> percent(const char* field, bool nullable, const char* message) {
    const Json& v = at(field);
    if (v.is_null() && nullable) return Json(nullptr);
    if (!percent_hundredths(v)) return fail(field, "invalid_value", message), std::nullopt;
    // The value is returned as sent, not as hundredths.
    return v;
  }

  std::optional<Json> amount(const char* field, std::int64_t min, const char* message) {
    const Json& v = at(field);
    // An unsigned value above INT64_MAX is rejected before get<int64_t> could wrap it. A fraction
    // such as 10.5 fails because it is not an integer.
    const bool whole =
        v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX);
    if (!whole || v.get<std::int64_t>() < min || v.get<std::int64_t>() > money::kMaxAmountMinor)
      return fail(field, "invalid_value", message), std::nullopt;
    return v;
  }

  std::optional<Json> currency() {
    const Json& v = at("currency");
    if (v.is_string() && money::is_currency(v.get<std::string>())) return v;
    return fail("currency", "invalid_enum", "Currency must be ILS, JOD or USD"), std::nullopt;
  }

  std::optional<Json> boolean(const char* field) {
    const Json& v = at(field);
    if (v.is_boolean()) return v;
    return fail(field, "invalid_type", std::string(field) + " must be true or false"), std::nullopt;
  }

  std::optional<Json> uuid_list(const char* field) {
    const Json& v = at(field);
    if (v.is_array() && v.size() <= kMaxServices) {
      Json out = Json::array();
      for (const auto& id : v) {
        // Stops at the first bad entry, which leaves `out` shorter than the list, so the size
        // check below rejects the whole list.
        if (!id.is_string() || !security::is_uuid(id.get<std::string>())) break;
        // Ids are stored lower-case.
        out.push_back(to_lower_ascii(id.get<std::string>()));
      }
      if (out.size() == v.size()) return out;
    }
    return fail(field, "invalid_type", std::string(field) + " must be a list of UUIDs"), std::nullopt;
  }

  std::optional<std::string> id(const char* field = "id") {
    // Absent or null returns nothing without an error, while an invalid id returns nothing with
    // one. Callers that require an id must check for null themselves.
    if (!has(field) || at(field).is_null()) return std::nullopt;
    if (at(field).is_string() && security::is_uuid(at(field).get<std::string>()))
      return to_lower_ascii(at(field).get<std::string>());
    fail(field, "invalid_string", std::string(field) + " must be a UUID");
    return std::nullopt;
  }

  // Fails every field error of a nested body under `prefix` ("services.2.").
  void nest(const std::string& prefix, const ApiError& error) {
    // Prefix "services.2." and field "name" give "services.2.name".
    for (const auto& e : error.field_errors()) fail(prefix + e.field, e.code, e.message);
  }
};

template <typename T>
void put(Json& fields, const char* name, const std::optional<T>& value) {
  // An empty value means its error is already recorded, so the field is simply left out.
  if (value) fields[name] = *value;
}

std::optional<int> minutes_of(const Json& time) {
  // Only zero-padded 24-hour times pass: "09:30" gives 570, while "9:30" and "24:00" fail.
  static const std::regex kTime(R"(([01]\d|2[0-3]):([0-5]\d))");
  std::smatch m;
  if (!time.is_string()) return std::nullopt;
  const std::string text = time.get<std::string>();
  if (!std::regex_match(text, m, kTime)) return std::nullopt;
  return std::stoi(m[1]) * 60 + std::stoi(m[2]);
}

// At most seven entries {weekday, enabled, startTime, endTime}; an enabled day has both times,
// the end after the start.
std::optional<Json> read_schedule(Reader& r) {
  // Every entry is checked before returning, so all schedule errors reach the client at once.
  const Json& v = r.at("schedule");
  if (!v.is_array()) return r.fail("schedule", "invalid_type", "Schedule must be a list"), std::nullopt;
  if (v.size() > kMaxScheduleEntries)
    return r.fail("schedule", "too_big", "A schedule has at most 7 days"), std::nullopt;
  Json out = Json::array();
  bool ok = true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string path = "schedule." + std::to_string(i) + ".";
    const Json& entry = v[i];
    if (!entry.is_object()) {
      r.fail("schedule." + std::to_string(i), "invalid_type", "Schedule entries must be objects");
      ok = false;
      continue;
    }
    const Json weekday = entry.value("weekday", Json());
    if (!weekday.is_string() || std::none_of(std::begin(kWeekdays), std::end(kWeekdays),
                                             [&](const char* d) { return weekday == d; })) {
      r.fail(path + "weekday", "invalid_enum", "Weekday must be sunday to saturday");
      ok = false;
    }
    const Json enabled = entry.value("enabled", Json());
    if (!enabled.is_boolean()) {
      r.fail(path + "enabled", "invalid_type", "enabled must be true or false");
      ok = false;
    }
    Json times[2];
    std::optional<int> minutes[2];
    const char* names[2] = {"startTime", "endTime"};
    for (int t = 0; t < 2; ++t) {
      times[t] = entry.value(names[t], Json());
      // A null time is allowed here, and only enabled days require both.
      if (times[t].is_null()) continue;
      minutes[t] = minutes_of(times[t]);
      if (!minutes[t]) {
        r.fail(path + names[t], "invalid_string", "Invalid time (HH:MM)");
        ok = false;
      }
    }
    // When both times are missing, the error is put on startTime.
    if (enabled == true && (times[0].is_null() || times[1].is_null())) {
      r.fail(path + (times[0].is_null() ? "startTime" : "endTime"), "required",
             "Enabled schedule days require start and end time");
      ok = false;
    } else if (minutes[0] && minutes[1] && *minutes[1] <= *minutes[0]) {
      r.fail(path + "endTime", "invalid_value", "Schedule end time must be after start time");
      ok = false;
    }
    out.push_back(
        {{"weekday", weekday}, {"enabled", enabled}, {"startTime", times[0]}, {"endTime", times[1]}});
  }
  // Bad entries were still collected, but nothing is returned when any failed.
  if (!ok) return std::nullopt;
  return out;
}

// The fields of a service input; `create` fills the defaults of a new service.
Json service_fields(Reader& r, bool create) {
  Json fields = Json::object();
  // A new service needs a name and a price of at least 0, while an update checks them only when
  // sent.
  if (create) {
    if (r.required("name", "Enter a service name")) put(fields, "name", r.text("name", 1, 160, false));
    if (r.required("priceMinor", "Price is required"))
      put(fields, "priceMinor", r.amount("priceMinor", 0, "Price is outside the allowed range"));
  } else {
    if (r.has("name")) put(fields, "name", r.text("name", 1, 160, false));
    if (r.has("priceMinor"))
      put(fields, "priceMinor", r.amount("priceMinor", 0, "Price is outside the allowed range"));
  }
  // A sent field is checked. An absent field gets `fallback` on create and is left out on update.
  const auto optional = [&](const char* field, auto read, Json fallback) {
    if (r.has(field))
      put(fields, field, read());
    else if (create)
      r.fill_default(fields, field, std::move(fallback));
  };
  optional(
      "code", [&] { return r.text("code", 1, 64, true); }, nullptr);
  optional(
      "currency", [&] { return r.currency(); }, "ILS");
  optional(
      "commissionPercent",
      [&] { return r.percent("commissionPercent", true, "Commission must be between 0 and 100"); }, nullptr);
  optional(
      "active", [&] { return r.boolean("active"); }, true);
  optional(
      "notes", [&] { return r.text("notes", 0, 2000, true); }, nullptr);
  return fields;
}

// Services of a new doctor: at most 100 inputs, no two with the same trimmed lower-case name
// and the same code.
std::optional<Json> read_services(Reader& r, http::BodyOrigin origin) {
  // Reads the services sent with a new doctor.
  const Json& v = r.at("services");
  if (!v.is_array()) return r.fail("services", "invalid_type", "Services must be a list"), std::nullopt;
  if (v.size() > kMaxServices)
    return r.fail("services", "too_big", "A doctor has at most 100 services"), std::nullopt;
  Json out = Json::array();
  // Keys are the lower-cased name and the code, with "" for no code. "Cleaning" twice without
  // codes collides, and so does "Cleaning" and "cleaning" with the same code.
  std::set<std::pair<std::string, std::string>> seen;
  bool ok = true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string path = "services." + std::to_string(i) + ".";
    if (!v[i].is_object()) {
      r.fail("services." + std::to_string(i), "invalid_type", "Services must be objects");
      ok = false;
      continue;
    }
    // Each entry gets its own reader, so its errors come back as an ApiError and are re-filed
    // under the entry's path.
    Reader entry(v[i], origin);
    try {
      Json fields = entry.finish(service_fields(entry, true));
      const std::string name = to_lower_ascii(fields.value("name", ""));
      const std::string code =
          fields.value("code", Json()).is_string() ? fields["code"].get<std::string>() : "";
      // The error lands on the later entry's name.
      if (!seen.insert({name, code}).second) {
        r.fail(path + "name", "duplicate", "Duplicate service for this doctor");
        ok = false;
      }
      out.push_back(std::move(fields));
    } catch (const ApiError& e) {
      r.nest(path, e);
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return out;
}

// The doctor's fields other than its services; `create` fills the defaults of a new doctor.
Json doctor_fields(Reader& r, bool create) {
  Json fields = Json::object();
  if (create) {
    if (r.required("name", "Name is required")) put(fields, "name", r.text("name", 1, 255, false));
  } else if (r.has("name")) {
    put(fields, "name", r.text("name", 1, 255, false));
  }
  const auto optional = [&](const char* field, auto read, Json fallback) {
    if (r.has(field))
      put(fields, field, read());
    else if (create)
      r.fill_default(fields, field, std::move(fallback));
  };
  optional(
      "phone", [&] { return r.phone("phone"); }, nullptr);
  optional(
      "secondaryPhone", [&] { return r.phone("secondaryPhone"); }, nullptr);
  optional(
      "email", [&] { return r.email(); }, nullptr);
  optional(
      "specialtyId", [&] { return r.text("specialtyId", 1, 64, true); }, nullptr);
  optional(
      "customSpecialtyName", [&] { return r.text("customSpecialtyName", 1, 120, true); }, nullptr);
  optional(
      "subSpecialty", [&] { return r.text("subSpecialty", 0, 120, true); }, nullptr);
  optional(
      "licenseNumber", [&] { return r.text("licenseNumber", 0, 64, true); }, nullptr);
  optional(
      "nationalId", [&] { return r.text("nationalId", 0, 64, true); }, nullptr);
  optional(
      "gender",
      [&] {
        return r.one_of("gender", {"female", "male", "unspecified"}, true,
                        "Gender must be female, male or unspecified");
      },
      nullptr);
  optional(
      "dateOfBirth", [&] { return r.date("dateOfBirth"); }, nullptr);
  optional(
      "address", [&] { return r.text("address", 0, 500, true); }, nullptr);
  optional(
      "notes",
      [&]() -> std::optional<Json> {
        // Notes may be empty and are neither trimmed nor nullable, up to 10000 characters.
        const Json& v = r.at("notes");
        if (!v.is_string()) return r.fail("notes", "invalid_type", "Notes must be text"), std::nullopt;
        if (utf8_length(v.get<std::string>()) > 10000)
          return r.fail("notes", "too_big", "Notes must be at most 10000 characters"), std::nullopt;
        return v;
      },
      "");
  optional(
      "status",
      [&] {
        // Not nullable: a null status fails.
        return r.one_of("status", {"active", "inactive"}, false, "Status must be active or inactive");
      },
      "active");
  optional(
      "defaultCommissionPercent",
      [&] { return r.percent("defaultCommissionPercent", false, "Commission must be between 0 and 100"); },
      30);
  optional(
      "schedule", [&] { return read_schedule(r); }, Json::array());
  // One specialty at a time: a catalog key clears the custom name and a custom name the key.
  if (fields.contains("customSpecialtyName") && fields["customSpecialtyName"].is_string())
    fields["specialtyId"] = nullptr;
  else if (fields.contains("specialtyId") && fields["specialtyId"].is_string())
    fields["customSpecialtyName"] = nullptr;
  return fields;
}

}  // namespace

CreateRequest read_doctor_create(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  CreateRequest request;
  // The id is optional, and a malformed one is recorded as an error.
  request.id = r.id();
  Json fields = doctor_fields(r, true);
  if (r.has("services"))
    put(fields, "services", read_services(r, origin));
  else
    r.fill_default(fields, "services", Json::array());
  // A null serviceIds counts as absent.
  if (r.has("serviceIds") && !r.at("serviceIds").is_null())
    put(fields, "serviceIds", r.uuid_list("serviceIds"));
  // Compared only when both made it into the fields: three services with two ids fails.
  if (fields.contains("serviceIds") && fields.contains("services") &&
      fields["serviceIds"].size() != fields["services"].size())
    r.fail("serviceIds", "invalid_value", "serviceIds must name one id per service");
  request.fields = r.finish(std::move(fields));
  return request;
}

Json read_doctor_update(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = doctor_fields(r, false);
  // A pushed update may carry services, and they are skipped here rather than read.
  if (origin == http::BodyOrigin::Pushed) r.skip("services");
  return r.finish(std::move(fields));
}

CreateRequest read_service_create(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  CreateRequest request;
  request.id = r.id();
  Json fields = service_fields(r, true);
  request.fields = r.finish(std::move(fields));
  return request;
}

Json read_service_update(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = service_fields(r, false);
  return r.finish(std::move(fields));
}

Json read_payment_create(const Json& body, TimeMs now, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = Json::object();
  // The key is required and must be a UUID. id() returns nothing for null without an error, so
  // null is failed here.
  if (r.required("idempotencyKey", "idempotencyKey is required")) {
    if (auto key = r.id("idempotencyKey"))
      fields["idempotencyKey"] = *key;
    else if (r.at("idempotencyKey").is_null())
      r.fail("idempotencyKey", "invalid_string", "idempotencyKey must be a UUID");
  }
  if (r.required("amountMinor", "Amount is required"))
    put(fields, "amountMinor", r.amount("amountMinor", 1, "Amount must be from 1 to 999999999 minor units"));
  if (r.has("currency"))
    put(fields, "currency", r.currency());
  else
    r.fill_default(fields, "currency", "ILS");
  if (r.has("paidAt") && !r.at("paidAt").is_null()) {
    const Json& v = r.at("paidAt");
    // Accepted times are stored re-formatted, and a missing or null paidAt becomes the request
    // time.
    if (v.is_string() && parse_iso_time(v.get<std::string>()))
      fields["paidAt"] = iso_time(*parse_iso_time(v.get<std::string>()));
    else
      r.fail("paidAt", "invalid_date", "paidAt must be an ISO date and time");
  } else {
    r.fill_default(fields, "paidAt", iso_time(now));
  }
  if (r.has("paymentMethod"))
    put(fields, "paymentMethod", r.text("paymentMethod", 1, 64, true));
  else
    r.fill_default(fields, "paymentMethod", nullptr);
  if (r.has("note"))
    put(fields, "note", r.text("note", 0, 2000, true));
  else
    r.fill_default(fields, "note", nullptr);
  if (r.has("reference"))
    put(fields, "reference", r.text("reference", 0, 120, true));
  else
    r.fill_default(fields, "reference", nullptr);
  // New payments start active, and doctor_finance counts them until they are reversed.
  r.fill_default(fields, "status", "active");
  return r.finish(std::move(fields));
}

Json read_payment_reverse(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  Json fields = Json::object();
  // The key is checked like on create but is not kept.
  if (r.required("idempotencyKey", "idempotencyKey is required")) {
    if (!r.id("idempotencyKey") && r.at("idempotencyKey").is_null())
      r.fail("idempotencyKey", "invalid_string", "idempotencyKey must be a UUID");
  }
  // The reason is stored as reversalReason when sent, at 1 to 500 characters.
  if (r.has("reason") && !r.at("reason").is_null())
    put(fields, "reversalReason", r.text("reason", 1, 500, false));
  // Setting "reversed" is what makes doctor_finance drop the payment from the paid total.
  fields["status"] = "reversed";
  Json out = r.finish(std::move(fields));
  // Neither body key appears in the returned fields.
  out.erase("idempotencyKey");
  out.erase("reason");
  return out;
}

SpecialtyRequest read_specialty_request(const Json& body, http::BodyOrigin origin) {
  Reader r(body, origin);
  SpecialtyRequest request;
  request.id = r.id();
  // A null entryKey counts as absent.
  if (r.has("entryKey") && !r.at("entryKey").is_null()) {
    if (auto key = r.text("entryKey", 1, 64, false)) request.entry_key = key->get<std::string>();
  }
  Json fields = Json::object();
  const bool has_name = r.has("name") && !r.at("name").is_null();
  // Both names must be present. Only nameEn falls through to the "name" required error.
  const bool has_pair = r.has("nameEn") && r.has("nameAr");
  // A single name fills both languages.
  if (has_name) {
    if (auto name = r.text("name", 1, 120, false)) {
      fields["nameEn"] = *name;
      fields["nameAr"] = *name;
    }
  } else if (has_pair) {
    put(fields, "nameEn", r.text("nameEn", 1, 120, false));
    put(fields, "nameAr", r.text("nameAr", 1, 120, false));
  } else {
    r.fail("name", "required", "Provide name, or both nameEn and nameAr");
  }
  // Every specialty read here is marked custom.
  fields["custom"] = true;
  Json out = r.finish(std::move(fields));
  // Name, id and entryKey are dropped from the fields, and the id and entry key travel on the
  // request instead.
  out.erase("name");
  out.erase("id");
  out.erase("entryKey");
  request.fields = std::move(out);
  return request;
}

}  // namespace n6::service::doctors
