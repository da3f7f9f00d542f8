#include "server/engine/Convert.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

std::u16string TypeName(SqlType type) {
  switch (type) {
    case SqlType::Int: return u"int";
    case SqlType::BigInt: return u"bigint";
    case SqlType::Bit: return u"bit";
    case SqlType::NVarChar: return u"nvarchar";
    case SqlType::NChar: return u"nchar";
    case SqlType::VarChar: return u"varchar";
    case SqlType::DateTime: return u"datetime";
    case SqlType::DateTime2: return u"datetime2";
  }
  return u"sql_variant";
}

bool IsText(SqlType t) { return t == SqlType::NVarChar || t == SqlType::NChar || t == SqlType::VarChar; }
bool IsTimestamp(SqlType t) { return t == SqlType::DateTime || t == SqlType::DateTime2; }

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

Value ToInteger(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  int64_t n;
  if (auto* i = std::get_if<int64_t>(&v)) {
    n = *i;
  } else {
    std::u16string text = AsUtf16(v);
    if (to.type == SqlType::Bit) {
      if (EqualsIgnoreCase(text, u"true")) return int64_t{1};
      if (EqualsIgnoreCase(text, u"false")) return int64_t{0};
    }
    bool overflow;
    auto parsed = ParseInteger(text, overflow);
    if (overflow || (parsed && to.type == SqlType::Int && (*parsed > INT32_MAX || *parsed < INT32_MIN))) {
      if (to.type == SqlType::Int) throw errors::IntegerTextOverflow(TypeName(from.type), text);
      throw errors::ConversionError(TypeName(from.type), TypeName(to.type));
    }
    if (!parsed) throw errors::ConversionToNumber(TypeName(from.type), text, TypeName(to.type));
    n = *parsed;
  }
  if (to.type == SqlType::Bit) return int64_t{n != 0};
  if (to.type == SqlType::Int && (n > INT32_MAX || n < INT32_MIN)) throw errors::ArithmeticOverflow(u"int");
  return n;
}

Value ToTimestamp(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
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

}  // namespace

void CheckConversion(const TypeDecl& from, const TypeDecl& to) {
  bool fromInteger = from.type == SqlType::Int || from.type == SqlType::BigInt || from.type == SqlType::Bit;
  bool toInteger = to.type == SqlType::Int || to.type == SqlType::BigInt || to.type == SqlType::Bit;
  if (IsTimestamp(from.type) && toInteger) throw errors::ImplicitConversion(TypeName(from.type), TypeName(to.type));
  if (fromInteger && IsTimestamp(to.type) && (to.type != SqlType::DateTime || from.type == SqlType::Bit))
    throw SqlError(errors::Make(206, 16, 2,
                                Format(u"Operand type clash: %s is incompatible with %s",
                                       {TypeName(from.type), TypeName(to.type)})),
                   ErrorScope::Batch);
}

Value Convert(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  CheckConversion(from, to);
  switch (to.type) {
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Bit:
      return ToInteger(v, from, to);
    case SqlType::DateTime:
    case SqlType::DateTime2:
      return ToTimestamp(v, from, to, order);
    case SqlType::NVarChar:
    case SqlType::NChar:
      if (std::holds_alternative<std::u16string>(v)) return v;
      return DisplayText(v);
    case SqlType::VarChar:
      if (std::holds_alternative<std::string>(v)) return v;
      return ToCodePage(DisplayText(v));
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
