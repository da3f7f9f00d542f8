#include "bench/fill/DesignRows.h"

#include <chrono>

namespace quillmoor::bench {

SQL_TIMESTAMP_STRUCT DesignRowTime(int64_t index) {
  using namespace std::chrono;
  const sys_seconds start = sys_days{year{2026} / January / 1} + hours{8};
  const sys_seconds time = start + seconds{index};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  SQL_TIMESTAMP_STRUCT result{};
  result.year = static_cast<SQLSMALLINT>(static_cast<int>(date.year()));
  result.month = static_cast<SQLUSMALLINT>(static_cast<unsigned>(date.month()));
  result.day = static_cast<SQLUSMALLINT>(static_cast<unsigned>(date.day()));
  result.hour = static_cast<SQLUSMALLINT>(clock.hours().count());
  result.minute = static_cast<SQLUSMALLINT>(clock.minutes().count());
  result.second = static_cast<SQLUSMALLINT>(clock.seconds().count());
  return result;
}

}  // namespace quillmoor::bench
