#include "server/tds/Temporal.h"

#include <cstdio>

namespace quillmoor::tds {

namespace {

constexpr int32_t kDaysFrom0001To1900 = 693595;
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

uint8_t ClampScale(uint8_t scale) { return scale > 7 ? 7 : scale; }

// Civil date from days since 0001-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  // Shift to days since 0000-03-01, the start of a 400-year era.
  const int64_t z = days + 306;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

server::Timestamp FromDateTime(DateTimeWire wire) {
  // 1/300 s to 100 ns, rounded: 1/300 s is 33333.33 ticks.
  const int64_t ticks = (int64_t{wire.ticks300} * 100000 + 1) / 3;
  return {wire.days + kDaysFrom0001To1900, ticks};
}

DateTimeWire ToDateTime(const server::Timestamp& t) {
  int64_t days = int64_t{t.days} - kDaysFrom0001To1900;
  int64_t ticks300 = (t.ticks * 3 + 50000) / 100000;
  if (ticks300 >= 300LL * 86400) {
    ticks300 -= 300LL * 86400;
    ++days;
  }
  return {static_cast<int32_t>(days), static_cast<uint32_t>(ticks300)};
}

server::Timestamp FromDateTime2(uint64_t scaledTime, uint32_t days, uint8_t scale) {
  const int64_t ticks = static_cast<int64_t>(scaledTime) * kPow10[7 - ClampScale(scale)];
  return {static_cast<int32_t>(days), ticks};
}

uint64_t ScaledTime(const server::Timestamp& t, uint8_t scale) {
  return static_cast<uint64_t>(t.ticks / kPow10[7 - ClampScale(scale)]);
}

int TimeLength(uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

std::u16string FormatDateTime2(const server::Timestamp& t, uint8_t scale) {
  scale = ClampScale(scale);
  int year, month, day;
  CivilFromDays(t.days, &year, &month, &day);
  const int64_t seconds = t.ticks / 10000000;
  char text[48];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                        static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60));
  if (scale > 0) {
    const int64_t fraction = (t.ticks % 10000000) / kPow10[7 - scale];
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%0*lld", static_cast<int>(scale),
                       static_cast<long long>(fraction));
  }
  return std::u16string(text, text + n);
}

}  // namespace quillmoor::tds
