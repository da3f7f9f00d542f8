#include "server/engine/DateStyles.h"


#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

std::string Padded(int64_t value, int width, char pad = '0') {
  std::string digits = std::to_string(value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), pad);
  return digits;
}

std::string Fraction(int64_t ticks, int digits) {
  std::string all = Padded(ticks, 7);
  return digits > 0 ? "." + all.substr(0, static_cast<size_t>(digits)) : "";
}

// mon dd yyyy hh:miAM, as SQL Server writes a DATETIME by default.
std::string DefaultStyle(const CivilTime& c) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return std::string(kMonths[c.month - 1]) + " " + Padded(c.day, 2, ' ') + " " + Padded(c.year, 4) + " " +
         Padded(hour12, 2, ' ') + ":" + Padded(c.minute, 2) + (c.hour < 12 ? "AM" : "PM");
}

}  // namespace

std::optional<std::u16string> FormatDateStyle(Timestamp t, int64_t style, int fractionDigits, bool dateTime2) {
  CivilTime c = ToCivil(t);
  std::string date = Padded(c.year, 4) + "-" + Padded(c.month, 2) + "-" + Padded(c.day, 2);
  std::string time = Padded(c.hour, 2) + ":" + Padded(c.minute, 2) + ":" + Padded(c.second, 2);
  std::string out;
  switch (style) {
    case 0:
    case 100: out = DefaultStyle(c); break;
    case 101: out = Padded(c.month, 2) + "/" + Padded(c.day, 2) + "/" + Padded(c.year, 4); break;
    case 103: out = Padded(c.day, 2) + "/" + Padded(c.month, 2) + "/" + Padded(c.year, 4); break;
    case 112: out = Padded(c.year, 4) + Padded(c.month, 2) + Padded(c.day, 2); break;
    case 120: out = date + " " + time; break;
    case 121: out = date + " " + time + Fraction(c.fraction, fractionDigits); break;
    case 126:
      // A DATETIME leaves out a fraction of zero; a DATETIME2 shows its scale.
      out = date + "T" + time + (dateTime2 || c.fraction ? Fraction(c.fraction, fractionDigits) : "");
      break;
    default: return std::nullopt;
  }
  return Widen(out);
}

std::optional<DateOrder> StyleDateOrder(int64_t style, DateOrder sessionOrder) {
  switch (style) {
    case 0:
    case 100: return sessionOrder;
    case 101: return DateOrder::MDY;
    case 103: return DateOrder::DMY;
    case 112:
    case 120:
    case 121:
    case 126: return DateOrder::YMD;
    default: return std::nullopt;
  }
}

}  // namespace quillmoor::server
