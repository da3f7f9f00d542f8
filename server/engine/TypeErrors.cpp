#include "server/engine/TypeErrors.h"

#include <string>

#include "server/common/Text.h"

namespace quillmoor::server::errors {

namespace {

std::u16string Number(int64_t n) { return Widen(std::to_string(n)); }

SqlError Batch(int32_t number, uint8_t state, std::u16string text, int32_t line = 1) {
  Message m = Make(number, 16, state, std::move(text));
  m.line = line;
  return SqlError(std::move(m), ErrorScope::Batch);
}

}  // namespace

SqlError PrecisionTooLarge(int columnNumber, int64_t precision, int maximum, int32_t line) {
  return Batch(2750, 1,
               Format(u"Column or parameter #%s: Specified column precision %s is greater than the maximum precision "
                      u"of %s.",
                      {Number(columnNumber), Number(precision), Number(maximum)}),
               line);
}

SqlError ScaleAbovePrecision(int columnNumber, int64_t scale, int64_t precision, int32_t line) {
  return Batch(2751, 1,
               Format(u"Column or parameter #%s: Specified column scale %s is greater than the specified precision of "
                      u"%s.",
                      {Number(columnNumber), Number(scale), Number(precision)}),
               line);
}

SqlError OverflowConverting(std::u16string_view source, std::u16string_view target) {
  return Batch(8115, 2, Format(u"Arithmetic overflow error converting %s to data type %s.", {source, target}));
}

SqlError NarrowIntegerOverflow(std::u16string_view type, int64_t value) {
  return Batch(220, 2, Format(u"Arithmetic overflow error for data type %s, value = %s.", {type, Number(value)}));
}

SqlError TextToMoney() {
  return Batch(235, 0, u"Cannot convert a char value to money. The char value has incorrect syntax.");
}

SqlError TextToGuid() {
  return Batch(8169, 2, u"Conversion failed when converting from a character string to uniqueidentifier.");
}

SqlError OperandClash(std::u16string_view from, std::u16string_view to) {
  return Batch(206, 2, Format(u"Operand type clash: %s is incompatible with %s", {from, to}));
}

SqlError DateOutOfRangeOf(std::u16string_view source, std::u16string_view target) {
  return Batch(242, 3,
               Format(u"The conversion of a %s data type to a %s data type resulted in an out-of-range value.",
                      {source, target}));
}

}  // namespace quillmoor::server::errors
