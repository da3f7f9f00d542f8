#include "app/SpinText.h"

namespace quillmoor::app {

namespace {

int DigitValue(QChar c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c.unicode() - u'0';
  else if (c >= u'a' && c <= u'f') value = c.unicode() - u'a' + 10;
  else if (c >= u'A' && c <= u'F') value = c.unicode() - u'A' + 10;
  return value < base ? value : -1;
}

// Reads the digits after the sign and prefix; the limit is the largest
// magnitude allowed.
std::optional<std::int64_t> ReadDigits(QStringView digits, int base, std::int64_t limit) {
  if (digits.isEmpty()) return std::nullopt;
  std::int64_t value = 0;
  for (QChar c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseSpinText(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  QStringView rest = text.mid(i);
  if (rest.startsWith(u'$') || rest.startsWith(u"0x", Qt::CaseInsensitive)) {
    const auto pattern = ReadDigits(rest.mid(rest.startsWith(u'$') ? 1 : 2), 16, 0xFFFFFFFFLL);
    if (!pattern) return std::nullopt;
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*pattern));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
  }
  const auto magnitude = ReadDigits(rest, 10, negative ? 2147483648LL : 2147483647LL);
  if (!magnitude) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

}  // namespace quillmoor::app
