#include "server/engine/Convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "server/common/Errors.h"
#include "server/common/Text.h"
#include "server/engine/Decimal.h"

namespace quillmoor::server {

namespace {

std::u16string AsUtf16(const Value& v) {
  if (auto* w = std::get_if<std::u16string>(&v)) return *w;
  if (auto* s = std::get_if<std::string>(&v)) return FromCodePage(*s);
  return {};
}

bool IsTextValue(const Value& v) { return std::holds_alternative<std::u16string>(v) || std::holds_alternative<std::string>(v); }

// The name SQL Server gives the source of a failed conversion: every
// DECIMAL is "numeric" there.
std::u16string SourceName(const TypeDecl& from) {
  return from.type == SqlType::Decimal ? u"numeric" : TypeName(from.type);
}
std::u16string TargetName(const TypeDecl& to) { return to.type == SqlType::Decimal ? u"numeric" : TypeName(to.type); }

// Digits with an optional sign, blanks around them allowed.
std::optional<int64_t> ParseInteger(std::u16string_view text, bool& overflow) {
  overflow = false;
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == u' ' || text[i] == u'\t')) ++i;
  while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == end) return std::nullopt;
  // Counted towards the sign, so that BIGINT's smallest value reads too.
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    int digit = text[i] - u'0';
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, negative ? -digit : digit, &value)) {
      overflow = true;
      return std::nullopt;
    }
  }
  return value;
}

// Text reads as an integer with blanks around it allowed; a BIT also takes
// 'true' and 'false'.
int64_t IntegerFromText(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  std::u16string text = AsUtf16(v);
  if (to.type == SqlType::Bit) {
    if (EqualsIgnoreCase(text, u"true")) return 1;
    if (EqualsIgnoreCase(text, u"false")) return 0;
  }
  bool overflow;
  auto parsed = ParseInteger(text, overflow);
  if (overflow || (parsed && to.type == SqlType::Int && (*parsed > target.maximum || *parsed < target.minimum))) {
    if (to.type == SqlType::Int) throw SqlError(Msg::IntegerTextOverflow, TypeName(from.type), text);
    throw SqlError(Msg::ConversionError, TypeName(from.type), TypeName(to.type));
  }
  if (!parsed) throw SqlError(Msg::ConversionToNumber, TypeName(from.type), text, TypeName(to.type));
  return *parsed;
}

// Bytes read as a big-endian integer: the last bytes the integer holds.
int64_t IntegerFromBytes(const Bytes& bytes, size_t width) {
  uint64_t n = 0;
  size_t first = bytes.size() > width ? bytes.size() - width : 0;
  for (size_t i = first; i < bytes.size(); ++i) n = n << 8 | bytes[i];
  size_t used = bytes.size() - first;
  if (used > 0 && used < 8 && (n >> (8 * used - 1) & 1) && width == used) n |= ~uint64_t{0} << (8 * used);
  return static_cast<int64_t>(n);
}

// DECIMAL and FLOAT towards zero; MONEY to the nearest, as SQL Server does.
int64_t IntegerFromNumber(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  __int128 n;
  if (auto* d = std::get_if<Decimal>(&v)) {
    Decimal whole = *d;
    if (FactsOf(from.type).money) {
      whole = *Rescale(*d, 0);
    } else {
      __int128 divisor = 1;
      for (int i = 0; i < d->scale; ++i) divisor *= 10;
      whole = Decimal{d->unscaled / divisor, 0};
    }
    n = whole.unscaled;
  } else {
    double x = std::trunc(std::get<double>(v));
    if (!(x >= -9.3e18 && x <= 9.3e18)) throw SqlError(Msg::ArithmeticOverflow, target.name);
    n = static_cast<__int128>(x);
  }
  if (n > INT64_MAX || n < INT64_MIN) throw SqlError(Msg::ArithmeticOverflow, target.name);
  return static_cast<int64_t>(n);
}

Value ToInteger(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  int64_t n;
  if (auto* integer = std::get_if<int64_t>(&v)) n = *integer;
  else if (IsTextValue(v)) n = IntegerFromText(v, from, to);
  else if (auto* bytes = std::get_if<Bytes>(&v)) n = IntegerFromBytes(*bytes, static_cast<size_t>(target.maxLength));
  else n = IntegerFromNumber(v, from, to);
  if (to.type == SqlType::Bit) return int64_t{n != 0};
  if (n > target.maximum || n < target.minimum) {
    if (to.type == SqlType::TinyInt || to.type == SqlType::SmallInt)
      throw SqlError(Msg::NarrowIntegerOverflow, target.name, n);
    throw SqlError(Msg::ArithmeticOverflow, target.name);
  }
  return n;
}

// The precision an exact target holds: its declared one, or MONEY's range.
bool FitsExact(const Decimal& d, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  if (target.sizing == Sizing::PrecisionScale) return FitsPrecision(d, to.length);
  return d.unscaled >= target.minimum && d.unscaled <= target.maximum;
}

std::optional<Decimal> ExactFromText(const Value& v, bool money) {
  std::u16string text = AsUtf16(v);
  if (money) {
    // MONEY takes a currency sign and thousands separators.
    std::u16string plain;
    for (char16_t c : text)
      if (c != u',' && c != u'$') plain += c;
    text = plain;
  }
  std::optional<ParsedDecimal> parsed = ParseDecimal(text);
  if (!parsed) return std::nullopt;
  return parsed->value;
}

Value ToExact(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& target = FactsOf(to.type);
  const int scale = target.sizing == Sizing::PrecisionScale ? to.scale : target.defaultSize;
  std::optional<Decimal> d;
  if (auto* integer = std::get_if<int64_t>(&v)) {
    d = Rescale(Decimal{*integer, 0}, scale);
  } else if (auto* exact = std::get_if<Decimal>(&v)) {
    d = Rescale(*exact, scale);
  } else if (auto* real = std::get_if<double>(&v)) {
    d = DecimalFromDouble(*real, scale);
  } else {
    std::optional<Decimal> read = ExactFromText(v, target.money);
    if (!read) {
      if (target.money) throw SqlError(Msg::TextToMoney);
      throw SqlError(Msg::ConversionError, TypeName(from.type), TargetName(to));
    }
    d = Rescale(*read, scale);
  }
  if (!d || !FitsExact(*d, to)) throw SqlError(Msg::OverflowConverting, SourceName(from), TargetName(to));
  return *d;
}

Value ToApproximate(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  double x;
  if (auto* integer = std::get_if<int64_t>(&v)) {
    x = static_cast<double>(*integer);
  } else if (auto* exact = std::get_if<Decimal>(&v)) {
    x = DecimalToDouble(*exact);
  } else if (auto* real = std::get_if<double>(&v)) {
    x = *real;
  } else {
    std::string ascii;
    for (char16_t c : AsUtf16(v)) ascii += c < 0x80 ? static_cast<char>(c) : '?';
    char* end = nullptr;
    x = std::strtod(ascii.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (ascii.find_first_not_of(" \t") == std::string::npos || !end || *end || std::isnan(x) || std::isinf(x))
      throw SqlError(Msg::ConversionError, TypeName(from.type), TypeName(to.type));
  }
  if (to.type == SqlType::Real) {
    if (std::fabs(x) > 3.40282346638528859812e+38) throw SqlError(Msg::ArithmeticOverflow, u"real");
    x = static_cast<double>(static_cast<float>(x));
  }
  return x;
}

// A number of days since 1900-01-01 (DATETIME and SMALLDATETIME only).
Timestamp FromDayCount(const Value& v) {
  static const int64_t base = TotalTicks(FromCivil(CivilTime{1900, 1, 1}).value());
  long double days;
  if (auto* n = std::get_if<int64_t>(&v)) days = static_cast<long double>(*n);
  else if (auto* d = std::get_if<Decimal>(&v)) days = static_cast<long double>(DecimalToDouble(*d));
  else days = std::get<double>(v);
  long double total = base + days * kTicksPerDay;
  if (!(total >= 0 && total < 3652059.0L * kTicksPerDay)) throw SqlError(Msg::ArithmeticOverflow, u"datetime");
  return FromTotalTicks(static_cast<int64_t>(std::llround(total)));
}

// SMALLDATETIME keeps whole minutes: 29.999 seconds and more round up.
Timestamp RoundToMinute(Timestamp t) {
  constexpr int64_t kMinute = 600'000'000;
  constexpr int64_t kMillisecond = 10'000;
  int64_t total = TotalTicks(t);
  int64_t rounded = (total + kMinute / 2 + kMillisecond) / kMinute * kMinute;
  return FromTotalTicks(rounded);
}

Value ToTimestamp(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  const TypeFacts& target = FactsOf(to.type);
  const TypeFacts& source = FactsOf(from.type);
  static const int32_t day1900 = FromCivil(CivilTime{1900, 1, 1}).value().days;
  std::optional<Timestamp> t;
  if (auto* ts = std::get_if<Timestamp>(&v)) {
    t = *ts;
    if (!source.hasDate) t->days = day1900;  // TIME into a type with a date: 1900-01-01
  } else if (IsTextValue(v)) {
    DateText read = ParseTimestamp(AsUtf16(v), DateTextRules{order, to.type == SqlType::DateTime});
    // DATETIME reports a date that does not exist as out of range (242),
    // the other types as a text they cannot read (241), as SQL Server does.
    if (read.outOfRange && to.type == SqlType::DateTime) throw SqlError(Msg::DateOutOfRange, TypeName(from.type));
    if (!read.value) throw SqlError(Msg::DateConversion);
    t = read.value;
  } else {
    t = FromDayCount(v);
  }
  if (!target.hasTime) t->ticks = 0;
  std::optional<Timestamp> rounded;
  if (to.type == SqlType::DateTime) rounded = RoundToDateTime(*t);
  else if (to.type == SqlType::SmallDateTime) rounded = RoundToMinute(*t);
  else rounded = RoundToScale(*t, target.sizing == Sizing::FractionScale ? to.scale : 0);
  if (rounded && !target.hasDate) {
    if (rounded->ticks >= kTicksPerDay) rounded->ticks = 0;  // 23:59:59.99999999 rounds to midnight
    rounded->days = 0;
  }
  if (!rounded || (target.hasDate && (rounded->days < target.firstDay || rounded->days > target.lastDay))) {
    if (to.type == SqlType::DateTime) throw SqlError(Msg::DateOutOfRange, TypeName(from.type));
    throw SqlError(Msg::DateOutOfRangeOf, TypeName(from.type), target.name);
  }
  return *rounded;
}

// The bytes of a value: integers big-endian in their type's width, texts in
// their encoding, a UNIQUEIDENTIFIER's 16.
Bytes ToBytes(const Value& v, const TypeDecl& from) {
  if (auto* bytes = std::get_if<Bytes>(&v)) return *bytes;
  if (auto* g = std::get_if<Guid>(&v)) return Bytes(g->bytes.begin(), g->bytes.end());
  if (auto* s = std::get_if<std::string>(&v)) return Bytes(s->begin(), s->end());
  if (auto* w = std::get_if<std::u16string>(&v)) {
    Bytes out;
    for (char16_t c : *w) {
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
  }
  const int64_t n = std::get<int64_t>(v);
  const size_t width = static_cast<size_t>(FactsOf(from.type).maxLength);
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
  return out;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, braces allowed around it.
std::optional<Guid> ParseGuid(std::u16string_view text) {
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.substr(1, 36);
  if (text.size() < 36) return std::nullopt;
  // SQL Server reads the first 36 characters and ignores what follows.
  text = text.substr(0, 36);
  uint8_t digits[16];
  size_t k = 0;
  for (size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (text[i] != u'-') return std::nullopt;
      continue;
    }
    int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digits[k++] = static_cast<uint8_t>(high << 4 | low);
    ++i;
  }
  // The first three groups go little-endian.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  Guid g;
  for (int i = 0; i < 16; ++i) g.bytes[static_cast<size_t>(i)] = digits[kOrder[i]];
  return g;
}

Value ToGuid(const Value& v) {
  if (auto* g = std::get_if<Guid>(&v)) return *g;
  if (auto* bytes = std::get_if<Bytes>(&v)) {
    Guid g;
    for (size_t i = 0; i < 16 && i < bytes->size(); ++i) g.bytes[i] = (*bytes)[i];
    return g;
  }
  std::optional<Guid> g = ParseGuid(AsUtf16(v));
  if (!g) throw SqlError(Msg::TextToGuid);
  return *g;
}

// Bytes as text: each byte a character of the code page (VARCHAR), each
// pair a UTF-16 code unit (NVARCHAR), as SQL Server reinterprets them.
Value TextFromBytes(const Bytes& bytes, bool unicode) {
  if (!unicode) return std::string(bytes.begin(), bytes.end());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return text;
}

Value ToText(const Value& v, const TypeDecl& from, const TypeDecl& to) {
  const bool unicode = IsUnicode(to.type);
  if (unicode && std::holds_alternative<std::u16string>(v)) return v;
  if (!unicode && std::holds_alternative<std::string>(v)) return v;
  if (auto* bytes = std::get_if<Bytes>(&v)) return TextFromBytes(*bytes, unicode);
  std::u16string text = TextOfType(v, from);
  if (unicode) return text;
  return ToCodePage(text);
}

// Whether a conversion between the families is implicit, explicit only
// (CAST or CONVERT) or not at all, as SQL Server's conversion chart has it.
enum class Allowed { Implicit, Explicit, Never };

Allowed Rule(const TypeFacts& source, const TypeFacts& target) {
  using F = TypeFamily;
  const F from = source.family, to = target.family;
  const bool number = from == F::Integer || from == F::Exact || from == F::Approximate;
  if (from == to) {
    // DATE and TIME have no part in common.
    if (from == F::Timestamp && ((!source.hasDate && !target.hasTime) || (!source.hasTime && !target.hasDate)))
      return Allowed::Never;
    return Allowed::Implicit;
  }
  if (from == F::Text) return to == F::Binary ? Allowed::Explicit : Allowed::Implicit;
  if (to == F::Text) return Allowed::Implicit;
  if (number && (to == F::Integer || to == F::Exact || to == F::Approximate)) return Allowed::Implicit;
  if (number && to == F::Timestamp)
    return target.countsDays && source.type != SqlType::Bit ? Allowed::Implicit : Allowed::Never;
  if (from == F::Timestamp && (to == F::Integer || to == F::Exact || to == F::Approximate))
    return source.countsDays && to == F::Integer ? Allowed::Explicit : Allowed::Never;
  if (from == F::Integer && to == F::Binary) return Allowed::Implicit;
  if (from == F::Binary && (to == F::Integer || to == F::Guid)) return Allowed::Implicit;
  if (from == F::Guid && to == F::Binary) return Allowed::Implicit;
  return Allowed::Never;
}

}  // namespace

std::u16string FloatText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  std::string text = buffer;
  // SQL Server writes the exponent with at least three digits: 1e+006.
  size_t e = text.find('e');
  if (e != std::string::npos) {
    const size_t digits = e + 2;
    if (text.size() - digits < 3) text.insert(digits, 3 - (text.size() - digits), '0');
  }
  return Widen(text);
}

std::u16string GuidText(const Guid& g) {
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    uint8_t b = g.bytes[static_cast<size_t>(kOrder[i])];
    text += static_cast<char16_t>(kHex[b >> 4]);
    text += static_cast<char16_t>(kHex[b & 15]);
  }
  return text;
}

std::u16string TextOfType(const Value& v, const TypeDecl& type) {
  if (auto* t = std::get_if<Timestamp>(&v)) {
    const TypeFacts& facts = FactsOf(type.type);
    int digits = facts.sizing == Sizing::FractionScale ? type.scale : type.type == SqlType::DateTime ? 3 : 0;
    std::u16string text = FormatTimestamp(*t, digits);
    if (!facts.hasTime) return text.substr(0, 10);
    if (!facts.hasDate) return text.substr(11);
    return text;
  }
  return DisplayText(v);
}

void CheckConversion(const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& source = FactsOf(from.type);
  const TypeFacts& target = FactsOf(to.type);
  switch (Rule(source, target)) {
    case Allowed::Implicit: return;
    case Allowed::Explicit: throw SqlError(Msg::ImplicitConversion, source.name, target.name);
    case Allowed::Never: throw SqlError(Msg::OperandTypeClash, source.name, target.name);
  }
}

void CheckExplicitConversion(const TypeDecl& from, const TypeDecl& to) {
  const TypeFacts& source = FactsOf(from.type);
  const TypeFacts& target = FactsOf(to.type);
  if (Rule(source, target) == Allowed::Never && !(source.family == TypeFamily::Text || target.family == TypeFamily::Text))
    throw SqlError(Msg::ExplicitConversionNotAllowed, source.name, target.name);
}

Value ConvertValue(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  switch (FactsOf(to.type).family) {
    case TypeFamily::Integer: return ToInteger(v, from, to);
    case TypeFamily::Exact: return ToExact(v, from, to);
    case TypeFamily::Approximate: return ToApproximate(v, from, to);
    case TypeFamily::Timestamp: return ToTimestamp(v, from, to, order);
    case TypeFamily::Text: return ToText(v, from, to);
    case TypeFamily::Binary: return ToBytes(v, from);
    case TypeFamily::Guid: return ToGuid(v);
  }
  return v;
}

Value Convert(const Value& v, const TypeDecl& from, const TypeDecl& to, DateOrder order) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  CheckConversion(from, to);
  return ConvertValue(v, from, to, order);
}

const std::array<int, 16>& GuidSortOrder() {
  static constexpr std::array<int, 16> kOrder = {10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3};
  return kOrder;
}

int CompareConverted(const Value& a, const Value& b) {
  auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (auto* t = std::get_if<Timestamp>(&a)) return order(TotalTicks(*t), TotalTicks(std::get<Timestamp>(b)));
  if (auto* d = std::get_if<Decimal>(&a)) return CompareDecimals(*d, std::get<Decimal>(b));
  if (auto* x = std::get_if<double>(&a)) return order(*x, std::get<double>(b));
  if (auto* bytes = std::get_if<Bytes>(&a)) {
    const Bytes& other = std::get<Bytes>(b);
    auto r = std::lexicographical_compare_three_way(bytes->begin(), bytes->end(), other.begin(), other.end());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  if (auto* g = std::get_if<Guid>(&a)) {
    const Guid& other = std::get<Guid>(b);
    for (int i : GuidSortOrder())
      if (int r = order(g->bytes[static_cast<size_t>(i)], other.bytes[static_cast<size_t>(i)])) return r;
    return 0;
  }
  return order(std::get<int64_t>(a), std::get<int64_t>(b));
}

size_t TextLength(const Value& v) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->size();
  if (auto* s = std::get_if<std::string>(&v)) return s->size();
  if (auto* b = std::get_if<Bytes>(&v)) return b->size();
  return 0;
}

Value TruncateText(const Value& v, size_t length) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->substr(0, length);
  if (auto* s = std::get_if<std::string>(&v)) return s->substr(0, length);
  if (auto* b = std::get_if<Bytes>(&v)) return Bytes(b->begin(), b->begin() + static_cast<ptrdiff_t>(std::min(length, b->size())));
  return v;
}

std::u16string DisplayText(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return u"<NULL>";
  if (auto* i = std::get_if<int64_t>(&v)) return Widen(std::to_string(*i));
  if (auto* t = std::get_if<Timestamp>(&v)) {
    int digits = t->ticks % 10'000 == 0 ? 3 : 7;
    return FormatTimestamp(*t, digits);
  }
  if (auto* d = std::get_if<Decimal>(&v)) return DecimalText(*d);
  if (auto* x = std::get_if<double>(&v)) return FloatText(*x);
  if (auto* g = std::get_if<Guid>(&v)) return GuidText(*g);
  if (auto* b = std::get_if<Bytes>(&v)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string text = u"0x";
    for (uint8_t byte : *b) {
      text += static_cast<char16_t>(kHex[byte >> 4]);
      text += static_cast<char16_t>(kHex[byte & 15]);
    }
    return text;
  }
  return AsUtf16(v);
}

}  // namespace quillmoor::server
