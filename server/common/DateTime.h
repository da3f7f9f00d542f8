// Calendar arithmetic for the DATETIME and DATETIME2 types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/common/Values.h"

namespace quillmoor::server {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

struct CivilTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t fraction = 0;  // 100-nanosecond ticks within the second
};

// nullopt when the date does not exist (February 30th) or is out of 1..9999.
std::optional<Timestamp> FromCivil(const CivilTime& civil);
CivilTime ToCivil(Timestamp t);

// One integer that orders like the timestamp: ticks since 0001-01-01.
inline int64_t TotalTicks(Timestamp t) { return t.days * kTicksPerDay + t.ticks; }
inline Timestamp FromTotalTicks(int64_t total) {
  return Timestamp{static_cast<int32_t>(total / kTicksPerDay), total % kTicksPerDay};
}

// DATETIME keeps 1/300 s: the time of day rounds to the nearest tick of
// 3.33 ms (so .001 gives .000, .002 .003, .005 .007 and .999 the next
// second). nullopt when the result lies outside 1753-01-01 .. 9999-12-31.
std::optional<Timestamp> RoundToDateTime(Timestamp t);

// DATETIME2(scale) keeps scale fractional digits, rounding half up; nullopt
// when rounding passes 9999-12-31.
std::optional<Timestamp> RoundToScale(Timestamp t, uint8_t scale);

enum class DateOrder { MDY, DMY, YMD, YDM, MYD, DYM };

// How a text is read as a date and time: the session's DATEFORMAT order and
// the target's rules (DATETIME's or DATETIME2's).
struct DateTextRules {
  DateOrder order = DateOrder::MDY;
  bool dateTime = true;
};

// A text read as a date and time: the value, or nullopt with outOfRange set
// when the text reads as numbers that name no date or time (2023-02-30,
// month 13, 24:00), clear when SQL Server does not read the text at all.
struct DateText {
  std::optional<Timestamp> value;
  bool outOfRange = false;
};

// The forms SQL Server reads in every setting: ISO 8601
// (2024-01-31T10:20:30.123) and the unseparated 20240131 [10:20:30]; and
// numeric dates with / - or . in the session's DATEFORMAT order.
DateText ParseTimestamp(std::u16string_view text, const DateTextRules& rules);

// yyyy-mm-dd hh:mi:ss[.fraction] with the given number of fractional digits.
std::u16string FormatTimestamp(Timestamp t, int fractionDigits);

// The local date and time now, as GETDATE() and SYSDATETIME() report it.
Timestamp LocalNow();

}  // namespace quillmoor::server
