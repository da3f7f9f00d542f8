#include "server/engine/Convert.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

std::u16string AsUtf16(const Value& v) {
  if (auto* w = std::get_if<std::u16string>(&v)) return *w;
  if (auto* s = std::get_if<std::string>(&v)) return FromCodePage(*s);
  return {};
}

// Digits with an optional sign, blanks around them allowed.
std::optional<int64_t> ParseInteger(std::u16string_view text, bool& overflow) {
  overflow = false;
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == u' ' || text[i] == u'\t')) ++i;
  while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == end) return std::nullopt;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    if (value > (INT64_MAX - 9) / 10) {
      overflow = true;
      return std::nullopt;
    }
    value = value * 10 + (text[i] - u'0');
  }
  return negative ? -value : value;
}

// Text reads as an integer with blanks around it allowed; a BIT also takes
// 'true' and 'false'. A value outside the type's range is 8115 (220 for
// the narrow integers, 248 for text too long for an INT).
Value IntegerFromText(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  std::u16string text = AsUtf16(v);
  if (to.type == SqlType::Bit) {
    if (EqualsIgnoreCase(text, u"true")) return int64_t{1};
    if (EqualsIgnoreCase(text, u"false")) return int64_t{0};
  }
  bool overflow;
  auto parsed = ParseInteger(text, overflow);
  if (overflow || (parsed && to.type == SqlType::Int && (*parsed > target.maximum || *parsed < target.minimum))) {
    if (to.type == SqlType::Int) throw errors::IntegerTextOverflow(TypeName(from.type), text);
    throw errors::ConversionError(TypeName(from.type), TypeName(to.type));
  }
  if (!parsed) throw errors::ConversionToNumber(TypeName(from.type), text, TypeName(to.type));
  return *parsed;
}

Value ConvertToInteger(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder) {
  const TypeFacts& target = FactsOf(to.type);
  const auto* integer = std::get_if<int64_t>(&v);
  int64_t n = integer ? *integer : std::get<int64_t>(IntegerFromText(v, from, to));
  if (to.type == SqlType::Bit) return int64_t{n != 0};
  if (n > target.maximum || n < target.minimum) throw errors::ArithmeticOverflow(target.name);
  return n;
}

Value ConvertToTimestamp(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  std::optional<Timestamp> t;
  if (auto* ts = std::get_if<Timestamp>(&v)) {
    t = *ts;
  } else if (auto* n = std::get_if<int64_t>(&v)) {
    // An integer counts days from 1900-01-01 (DATETIME only: CheckConversion).
    int64_t days = FromCivil(CivilTime{1900, 1, 1}).value().days + *n;
    if (days < 0 || days > INT32_MAX) throw errors::ArithmeticOverflow(u"datetime");
    t = Timestamp{static_cast<int32_t>(days), 0};
  } else {
    DateText read = ParseTimestamp(AsUtf16(v), DateTextRules{order, to.type == SqlType::DateTime});
    // DATETIME reports a date that does not exist as out of range (242),
    // DATETIME2 as a text it cannot read (241), as SQL Server does.
    if (read.outOfRange && to.type == SqlType::DateTime) throw errors::DateOutOfRange(TypeName(from.type));
    if (!read.value) throw errors::DateConversion();
    t = read.value;
  }
  std::optional<Timestamp> rounded =
      to.type == SqlType::DateTime ? RoundToDateTime(*t) : RoundToScale(*t, to.scale);
  if (!rounded) throw errors::DateOutOfRange(TypeName(from.type));
  return *rounded;
}

Value ConvertToUnicode(const Value& v, const TypeDecl&, const TypeDecl&, DateOrder) {
  if (std::holds_alternative<std::u16string>(v)) return v;
  return DisplayText(v);
}

Value ConvertToCodePage(const Value& v, const TypeDecl&, const TypeDecl&, DateOrder) {
  if (std::holds_alternative<std::string>(v)) return v;
  return ToCodePage(DisplayText(v));
}

}  // namespace

void CheckConversion(const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& source = FactsOf(from.type);
  const TypeFacts& target = FactsOf(to.type);
  if (source.family == TypeFamily::Timestamp && target.family == TypeFamily::Integer)
    throw errors::ImplicitConversion(source.name, target.name);
  if (source.family == TypeFamily::Integer && target.family == TypeFamily::Timestamp &&
      (to.type != SqlType::DateTime || from.type == SqlType::Bit))
    throw SqlError(errors::Make(206, 16, 2,
                                Format(u"Operand type clash: %s is incompatible with %s", {source.name, target.name})),
                   ErrorScope::Batch);
}

Value Convert(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  CheckConversion(from, to);
  const TypeFacts& target = FactsOf(to.type);
  switch (target.family) {
    case TypeFamily::Integer: return ConvertToInteger(v, from, to, order);
    case TypeFamily::Timestamp: return ConvertToTimestamp(v, from, to, order);
    case TypeFamily::Text: return target.unicode ? ConvertToUnicode(v, from, to, order) : ConvertToCodePage(v, from, to, order);
  }
  return v;
}

size_t TextLength(const Value& v) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->size();
  if (auto* s = std::get_if<std::string>(&v)) return s->size();
  return 0;
}

Value TruncateText(const Value& v, size_t length) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->substr(0, length);
  if (auto* s = std::get_if<std::string>(&v)) return s->substr(0, length);
  return v;
}

std::u16string DisplayText(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return u"<NULL>";
  if (auto* i = std::get_if<int64_t>(&v)) return Widen(std::to_string(*i));
  if (auto* t = std::get_if<Timestamp>(&v)) {
    int digits = t->ticks % 10'000 == 0 ? 3 : 7;
    return FormatTimestamp(*t, digits);
  }
  return AsUtf16(v);
}

}  // namespace quillmoor::server
