#include "server/tds/Temporal.h"

#include "server/common/DateTime.h"

namespace quillmoor::tds {

namespace {

constexpr int32_t kDaysFrom0001To1900 = 693595;
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

uint8_t ClampScale(uint8_t scale) { return scale > 7 ? 7 : scale; }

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
  return server::FormatTimestamp(t, ClampScale(scale));
}

}  // namespace quillmoor::tds
