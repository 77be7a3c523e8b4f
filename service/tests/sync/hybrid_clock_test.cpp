// Clock stamps, instants, per-field merging and the kinds table, without a service.
#include <gtest/gtest.h>

#include <algorithm>

#include "sync/field_merge.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/operation_kinds.hpp"

namespace n6::service::sync {
namespace {

// Fixed lower-case, UUID-shaped ids, so formatting a parsed stamp gives back the same text.
const std::string kDevice = "0190a0b0-0000-7000-8000-00000000000a";
const std::string kOp = "0190a0b0-0000-7000-8000-0000000000f1";

// The stamp is four colon-separated parts: the physical time in ms padded to 15 digits, a counter
// padded to 8, the device id, and the operation id.
TEST(HybridClock, ParsesAndFormatsTheStampFormat) {
  auto stamp = parse_hlc("001714558830123:00000042:" + kDevice + ":" + kOp);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->physical_ms, 1714558830123);
  EXPECT_EQ(stamp->logical, 42);
  EXPECT_EQ(stamp->device_id, kDevice);
  EXPECT_EQ(stamp->operation_id, kOp);
  EXPECT_EQ(format_hlc(*stamp), "001714558830123:00000042:" + kDevice + ":" + kOp);
  // Ids are compared in lower case.
  EXPECT_EQ(parse_hlc("001714558830123:00000042:ABC:DEF")->device_id, "abc");

  // Refused: empty text, a 13-digit physical part, an unpadded counter, three parts, an empty
  // device id, five parts, a letter in the physical part, and a leading minus sign.
  for (const std::string bad :
       {"", "1714558830123:00000042:d:o", "001714558830123:42:d:o", "001714558830123:00000042:d",
        "001714558830123:00000042::o", "001714558830123:00000042:d:o:x", "00171455883012x:00000042:d:o",
        "-01714558830123:00000042:d:o"})
    EXPECT_FALSE(parse_hlc(bad)) << bad;
  // A 150-character operation id is refused, so ids have an upper length below that.
  EXPECT_FALSE(parse_hlc("001714558830123:00000042:d:" + std::string(150, 'o')));
}

// Test: compare_hlc orders by physical time, then counter, then device id, then operation id; a
// later field counts only when all earlier fields are equal.
TEST(HybridClock, OrdersByPhysicalThenCounterThenDeviceThenOperation) {
  const HlcStamp base{1000, 5, "b", "m"};
  struct Case {
    HlcStamp other;
    int expected;  // compare(other, base)
  };
  const Case cases[] = {
      {{1001, 0, "a", "a"}, 1},                             // later physical wins over everything after it
      {{999, 99, "z", "z"}, -1}, {{1000, 6, "a", "a"}, 1},  // same physical: the counter decides
      {{1000, 4, "z", "z"}, -1}, {{1000, 5, "c", "a"}, 1},  // same counter: the device id decides
      {{1000, 5, "a", "z"}, -1}, {{1000, 5, "b", "n"}, 1},  // same device: the operation id decides
      {{1000, 5, "b", "m"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_hlc(c.other, base), c.expected) << format_hlc(c.other);
    // Swapping the arguments must negate the result, so the order is antisymmetric and returns
    // exactly -1, 0 or 1 here.
    EXPECT_EQ(compare_hlc(base, c.other), -c.expected) << format_hlc(c.other);
  }
}

TEST(HybridClock, ClocksAheadOfTheServiceAreClampedToItsTime) {
  const TimeMs now = 1'700'000'000'000;
  // A stamp exactly kClockTolerance ahead is kept; one ms more is flagged suspect and its physical
  // time set to now, while its counter stays 3.
  auto within = clamp_to_service_time({now + kClockTolerance, 3, "d", "o"}, now);
  EXPECT_FALSE(within.clock_suspect);
  EXPECT_EQ(within.stamp.physical_ms, now + kClockTolerance);
  auto ahead = clamp_to_service_time({now + kClockTolerance + 1, 3, "d", "o"}, now);
  EXPECT_TRUE(ahead.clock_suspect);
  EXPECT_EQ(ahead.stamp.physical_ms, now);
  EXPECT_EQ(ahead.stamp.logical, 3);
  // A stamp a day behind is left alone: only stamps ahead of the service are clamped.
  auto behind = clamp_to_service_time({now - 86'400'000, 0, "d", "o"}, now);
  EXPECT_FALSE(behind.clock_suspect);
  EXPECT_EQ(behind.stamp.physical_ms, now - 86'400'000);

  // A stamp built from a time has counter 0 and lower-cased ids.
  auto derived = stamp_from_time(1714558830123, "DEV", "OP");
  EXPECT_EQ(format_hlc(derived), "001714558830123:00000000:dev:op");
}

TEST(IsoTime, ParsesInstantsWithAZone) {
  struct Case {
    const char* text;
    std::optional<TimeMs> expected;
  };
  // 13:20:30.1+03:00 and 07:50:30.123456-02:30 are both 10:20:30 UTC, and digits past milliseconds
  // are dropped (.123456 gives 123); 29 February is valid in 2024 but not in 2023; a missing zone,
  // a space instead of T, month 13, hour 24, a dot with no digits, trailing text and empty text
  // are refused.
  const Case cases[] = {
      {"2024-05-01T10:20:30.123Z", 1714558830123},
      {"2024-05-01T10:20:30Z", 1714558830000},
      {"2024-05-01T13:20:30.1+03:00", 1714558830100},
      {"2024-05-01T07:50:30.123456-02:30", 1714558830123},
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-05-01T10:20:30", std::nullopt},  // no zone
      {"2024-05-01 10:20:30Z", std::nullopt},
      {"2024-13-01T10:20:30Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T10:20:30.Z", std::nullopt},
      {"2024-05-01T10:20:30Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso_time(c.text), c.expected) << c.text;
  // Formatting and parsing again must give the same millisecond value.
  EXPECT_EQ(parse_iso_time(iso_time(1714558830123)), 1714558830123);
}

// Test: the incoming stamp is 2000; "name" keeps its newer 3000 value and is reported as lost,
// "phone" at 1000 is overwritten, "age" with an unreadable clock is overwritten, and the new field
// "notes" is written.
TEST(FieldMerge, NewerStoredClocksKeepTheirFields) {
  const HlcStamp older{1000, 0, "a", "1"};
  const HlcStamp middle{2000, 0, "a", "2"};
  const HlcStamp newer{3000, 0, "a", "3"};
  Json document = {{"name", "Old"}, {"phone", "0500"}, {"age", 30}};
  Json clocks = {{"name", format_hlc(newer)}, {"phone", format_hlc(older)}, {"age", "garbled"}};

  auto result = merge_fields(document, clocks,
                             {{"name", "Mid"}, {"phone", "0599"}, {"age", 31}, {"notes", "x"}}, middle);
  // Sorted so the check does not depend on the order merge_fields lists the written fields.
  std::sort(result.written.begin(), result.written.end());
  EXPECT_EQ(result.written, (std::vector<std::string>{"age", "notes", "phone"}));
  ASSERT_EQ(result.lost.size(), 1u);
  EXPECT_EQ(result.lost[0].field, "name");
  EXPECT_EQ(result.lost[0].kept_value, "Old");
  EXPECT_EQ(result.lost[0].incoming_value, "Mid");
  EXPECT_EQ(result.lost[0].kept_clock, format_hlc(newer));
  EXPECT_EQ(document, (Json{{"name", "Old"}, {"phone", "0599"}, {"age", 31}, {"notes", "x"}}));
  // Written fields take the incoming stamp, while the kept field's newer clock is left as it was.
  EXPECT_EQ(clocks["phone"], format_hlc(middle));
  EXPECT_EQ(clocks["notes"], format_hlc(middle));
  EXPECT_EQ(clocks["name"], format_hlc(newer));
}

// Dotted paths go into objects by key and into arrays by numeric segment; an out-of-range index, a
// non-numeric index, a step into a string and a missing key give nullptr.
TEST(OperationKinds, PayloadPaths) {
  const Json payload = {{"partyId", "p"},
                        {"body", {{"id", "b"}, {"lines", {{{"itemId", "i0"}}, {{"itemId", "i1"}}}}}}};
  EXPECT_EQ(*value_at(payload, "partyId"), "p");
  EXPECT_EQ(*value_at(payload, "body.id"), "b");
  EXPECT_EQ(*value_at(payload, "body.lines.1.itemId"), "i1");
  EXPECT_EQ(value_at(payload, "body.lines.2.itemId"), nullptr);
  EXPECT_EQ(value_at(payload, "body.lines.x"), nullptr);
  EXPECT_EQ(value_at(payload, "partyId.deeper"), nullptr);
  EXPECT_EQ(value_at(payload, "missing"), nullptr);

  // The document kind's permission depends on the payload's documentType ("sale" needs sale:write,
  // "purchase" needs purchase:write), while patient_file.create needs both of its permissions even
  // with an empty payload.
  const auto* document = find_kind("commercial.document.create");
  EXPECT_EQ(required_permissions(*document, {{"documentType", "sale"}}),
            std::vector<std::string>{"sale:write"});
  EXPECT_EQ(required_permissions(*document, {{"documentType", "purchase"}}),
            std::vector<std::string>{"purchase:write"});
  EXPECT_EQ(required_permissions(*find_kind("dental.patient_file.create"), Json::object()),
            (std::vector<std::string>{"party:manage", "upload:write"}));
}

}  // namespace
}  // namespace n6::service::sync
