#include "server/common/DateTime.h"

#include <chrono>
#include <ctime>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kUnixEpochDays = 719162;  // 0001-01-01 .. 1970-01-01

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

const int64_t kMinDateTimeDays = DaysFromCivil(1753, 1, 1) + kUnixEpochDays;
const int64_t kMaxDays = DaysFromCivil(9999, 12, 31) + kUnixEpochDays;

}  // namespace

std::optional<Timestamp> FromCivil(const CivilTime& c) {
  if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > DaysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 ||
      c.second < 0 || c.second > 59 || c.fraction < 0 || c.fraction >= kTicksPerSecond)
    return std::nullopt;
  Timestamp t;
  t.days = static_cast<int32_t>(DaysFromCivil(c.year, c.month, c.day) + kUnixEpochDays);
  t.ticks = ((c.hour * 60 + c.minute) * 60 + c.second) * kTicksPerSecond + c.fraction;
  return t;
}

CivilTime ToCivil(Timestamp t) {
  int64_t z = t.days - kUnixEpochDays + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (c.month <= 2));
  int64_t seconds = t.ticks / kTicksPerSecond;
  c.fraction = t.ticks % kTicksPerSecond;
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  c.second = static_cast<int>(seconds % 60);
  return c;
}

std::optional<Timestamp> RoundToDateTime(Timestamp t) {
  // Whole 1/300 s units, rounded half up, then back to the nearest 100 ns
  // tick: .003 is 0.0033333 s, as SQL Server converts it to DATETIME2, and
  // rounding that to 1/300 s again gives the same unit.
  int64_t units = (t.ticks * 3 + 50'000) / 100'000;
  int64_t days = t.days;
  if (units >= 300LL * 86'400) {
    units -= 300LL * 86'400;
    ++days;
  }
  if (days < kMinDateTimeDays || days > kMaxDays) return std::nullopt;
  return Timestamp{static_cast<int32_t>(days), (units * 100'000 + 1) / 3};
}

std::optional<Timestamp> RoundToScale(Timestamp t, uint8_t scale) {
  int64_t unit = 1;
  for (int i = scale; i < 7; ++i) unit *= 10;
  int64_t ticks = (t.ticks + unit / 2) / unit * unit;
  int64_t days = t.days;
  if (ticks >= kTicksPerDay) {
    ticks -= kTicksPerDay;
    ++days;
  }
  if (days > kMaxDays) return std::nullopt;
  return Timestamp{static_cast<int32_t>(days), ticks};
}

namespace {

// A cursor over the text with the small scanners the date forms need.
struct Scanner {
  std::u16string_view s;
  size_t i = 0;
  bool AtEnd() const { return i >= s.size(); }
  char16_t Peek() const { return i < s.size() ? s[i] : u'\0'; }
  void SkipSpaces() {
    while (Peek() == u' ' || Peek() == u'\t') ++i;
  }
  // Digits with their count; -1 when there are none.
  int64_t Digits(int& count, int maxCount = 9) {
    int64_t value = 0;
    count = 0;
    while (count < maxCount && Peek() >= u'0' && Peek() <= u'9') {
      value = value * 10 + (s[i++] - u'0');
      ++count;
    }
    return count ? value : -1;
  }
  bool Take(char16_t c) {
    if (Peek() != c) return false;
    ++i;
    return true;
  }
};

// What a text gave so far: a syntax SQL Server does not read (241), or
// numbers it reads that name no date or time (242 for DATETIME).
enum class Reading { Read, Syntax, OutOfRange };

// hh:mi[:ss[.fraction | :mmm]] [AM|PM]. DATETIME takes at most three fraction
// digits and the colon form, whose digits count milliseconds ('01:01:01:12'
// is 12 ms); DATETIME2 takes seven digits and no colon form.
Reading ParseTime(Scanner& in, CivilTime& c, const DateTextRules& rules) {
  int n;
  int64_t h = in.Digits(n, 2);
  if (h < 0 || !in.Take(u':')) return Reading::Syntax;
  int64_t m = in.Digits(n, 2);
  if (m < 0) return Reading::Syntax;
  int64_t s = 0;
  if (in.Take(u':')) {
    s = in.Digits(n, 2);
    if (s < 0) return Reading::Syntax;
    int maxDigits = rules.dateTime ? 3 : 7;
    if (in.Take(u'.')) {
      int64_t fraction = in.Digits(n, maxDigits + 1);
      if (fraction < 0 || n > maxDigits) return Reading::Syntax;
      for (; n < 7; ++n) fraction *= 10;
      c.fraction = fraction;
    } else if (in.Take(u':')) {
      int64_t milliseconds = in.Digits(n, 4);
      if (!rules.dateTime || milliseconds < 0 || n > 3) return Reading::Syntax;
      c.fraction = milliseconds * 10'000;
    }
  }
  in.SkipSpaces();
  if (in.i + 1 < in.s.size() && (in.s[in.i + 1] == u'M' || in.s[in.i + 1] == u'm')) {
    char16_t ap = in.s[in.i];
    if (ap == u'A' || ap == u'a' || ap == u'P' || ap == u'p') {
      if (h > 12) return Reading::Syntax;
      bool pm = ap == u'P' || ap == u'p';
      h = h % 12 + (pm ? 12 : 0);
      in.i += 2;
    }
  }
  c.hour = static_cast<int>(h);
  c.minute = static_cast<int>(m);
  c.second = static_cast<int>(s);
  return Reading::Read;
}

// Whether the session's order puts the day before the month.
bool DayBeforeMonth(DateOrder order) {
  return order == DateOrder::DMY || order == DateOrder::YDM || order == DateOrder::DYM;
}

// yyyymmdd; yyyy-mm-dd (ISO 8601 when a 'T' time follows, and for DATETIME2
// always; for DATETIME year-day-month when the order puts the day first, as
// SQL Server reads it); and the numeric forms in the session's order.
Reading ParseDate(Scanner& in, CivilTime& c, const DateTextRules& rules) {
  int n1, n2, n3;
  int64_t a = in.Digits(n1, 8);
  if (a < 0) return Reading::Syntax;
  if (n1 == 8 && !(in.Peek() == u'-' || in.Peek() == u'/' || in.Peek() == u'.')) {
    c.year = static_cast<int>(a / 10000);
    c.month = static_cast<int>(a / 100 % 100);
    c.day = static_cast<int>(a % 100);
    return Reading::Read;
  }
  char16_t separator = in.Peek();
  if (separator != u'-' && separator != u'/' && separator != u'.') return Reading::Syntax;
  ++in.i;
  int64_t b = in.Digits(n2, 4);
  if (b < 0 || !in.Take(separator)) return Reading::Syntax;
  int64_t d = in.Digits(n3, 4);
  if (d < 0) return Reading::Syntax;
  if (n1 == 4) {
    c.year = static_cast<int>(a);
    c.month = static_cast<int>(b);
    c.day = static_cast<int>(d);
    bool iso = (separator == u'-' && in.Peek() == u'T') || !rules.dateTime;
    if (!iso && DayBeforeMonth(rules.order)) std::swap(c.month, c.day);
    return Reading::Read;
  }
  int64_t y = 0, m = 0, dd = 0;
  int yearDigits = 0;
  switch (rules.order) {
    case DateOrder::MDY: m = a; dd = b; y = d; yearDigits = n3; break;
    case DateOrder::DMY: dd = a; m = b; y = d; yearDigits = n3; break;
    case DateOrder::YMD: y = a; m = b; dd = d; yearDigits = n1; break;
    case DateOrder::YDM: y = a; dd = b; m = d; yearDigits = n1; break;
    case DateOrder::MYD: m = a; y = b; dd = d; yearDigits = n2; break;
    case DateOrder::DYM: dd = a; y = b; m = d; yearDigits = n2; break;
  }
  // Two-digit years fall in 1950..2049, SQL Server's default cutoff.
  if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
  if (yearDigits == 3) return Reading::Syntax;
  c.year = static_cast<int>(y);
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(dd);
  return Reading::Read;
}

}  // namespace

DateText ParseTimestamp(std::u16string_view text, const DateTextRules& rules) {
  Scanner in{text};
  in.SkipSpaces();
  CivilTime c;
  c.year = 1900;
  size_t start = in.i;
  int probe;
  in.Digits(probe, 9);
  bool timeOnly = in.Peek() == u':';
  in.i = start;
  Reading reading = Reading::Read;
  if (timeOnly) {
    reading = ParseTime(in, c, rules);
  } else {
    reading = ParseDate(in, c, rules);
    if (reading == Reading::Read) {
      if (in.Take(u'T')) {
        reading = ParseTime(in, c, rules);
      } else {
        in.SkipSpaces();
        if (!in.AtEnd()) reading = ParseTime(in, c, rules);
      }
    }
  }
  in.SkipSpaces();
  if (reading != Reading::Read || !in.AtEnd()) return DateText{std::nullopt, false};
  std::optional<Timestamp> t = FromCivil(c);
  return DateText{t, !t};
}

std::u16string FormatTimestamp(Timestamp t, int fractionDigits) {
  CivilTime c = ToCivil(t);
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                             c.minute, c.second);
  std::string out(buffer, static_cast<size_t>(length));
  if (fractionDigits > 0) {
    std::snprintf(buffer, sizeof buffer, "%07lld", static_cast<long long>(c.fraction));
    out += '.';
    out.append(buffer, static_cast<size_t>(fractionDigits));
  }
  return Widen(out);
}

Timestamp LocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  CivilTime c;
  c.year = local.tm_year + 1900;
  c.month = local.tm_mon + 1;
  c.day = local.tm_mday;
  c.hour = local.tm_hour;
  c.minute = local.tm_min;
  c.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  c.fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceSecond).count() / 100;
  if (c.fraction < 0 || c.fraction >= kTicksPerSecond) c.fraction = 0;
  return FromCivil(c).value_or(Timestamp{});
}

}  // namespace quillmoor::server
