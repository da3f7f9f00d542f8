// Conversions between the engine's Timestamp and the TDS date-time encodings.
#pragma once

#include <cstdint>
#include <string>

#include "server/common/Values.h"

namespace quillmoor::tds {

// DATETIME: days since 1900-01-01 and 1/300 seconds since midnight.
struct DateTimeWire {
  int32_t days = 0;
  uint32_t ticks300 = 0;
};
server::Timestamp FromDateTime(DateTimeWire wire);
// Rounds to the nearest 1/300 second, as DATETIME stores it.
DateTimeWire ToDateTime(const server::Timestamp& t);

// DATETIME2 with scale 0..7: time in 10^-scale second units since midnight,
// days since 0001-01-01.
server::Timestamp FromDateTime2(uint64_t scaledTime, uint32_t days, uint8_t scale);
uint64_t ScaledTime(const server::Timestamp& t, uint8_t scale);
// Bytes of the time part at a scale: 3, 4 or 5.
int TimeLength(uint8_t scale);
// The finest scale TIME and DATETIME2 have: 100 ns.
inline constexpr uint8_t kMaxTimeScale = 7;
// DATE, and the date part of DATETIME2: days in three bytes.
inline constexpr int kDateBytes = 3;

// "YYYY-MM-DD hh:mm:ss[.fffffff]" with scale fraction digits: DATETIME2 as
// text for clients older than TDS 7.3.
std::u16string FormatDateTime2(const server::Timestamp& t, uint8_t scale);

}  // namespace quillmoor::tds
