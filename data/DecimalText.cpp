#include "data/DecimalText.h"

namespace quillmoor::data {

void AppendDigits(TextPieces& out, uint64_t value, int width) {
  char16_t digits[20];
  int length = 0;
  do {
    digits[length++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length < width) digits[length++] = u'0';
  while (length > 0) out.append(digits[--length]);
}

void AppendDecimal(QString& out, int64_t value) {
  TextPieces text;
  // The magnitude in unsigned arithmetic, where the most negative value fits.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) text.append(u'-');
  AppendDigits(text, magnitude, 1);
  out.append(reinterpret_cast<const QChar*>(text.constData()), text.size());
}

}  // namespace quillmoor::data
