#include "server/engine/Numbers.h"

#include <algorithm>
#include <cmath>

#include "server/common/Errors.h"
#include "server/engine/Decimal.h"

namespace quillmoor::server {

ExactShape ShapeOf(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::PrecisionScale) return {type.length, type.scale};
  if (facts.family == TypeFamily::Exact) return {facts.precision, facts.scale};
  return {facts.precision, 0};  // an integer: its digits
}

TypeDecl ExactType(SqlType type, ExactShape shape) {
  if (shape.precision > kMaxDecimalPrecision) {
    int integral = shape.precision - shape.scale;
    shape.scale = integral < 32 ? std::min(shape.scale, kMaxDecimalPrecision - integral) : std::min(shape.scale, 6);
    shape.precision = kMaxDecimalPrecision;
  }
  return TypeDecl{type, std::max(shape.precision, 1), static_cast<uint8_t>(shape.scale)};
}

TypeDecl NumericResultType(const std::u16string& op, const TypeDecl& a, const TypeDecl& b, const TypeDecl& higher) {
  const TypeFacts& facts = FactsOf(higher.type);
  if (facts.family != TypeFamily::Exact || facts.sizing != Sizing::PrecisionScale) {
    if (higher.type == SqlType::Bit) return TypeDecl{SqlType::Int, 0, 0};
    return higher;
  }
  ExactShape x = ShapeOf(a), y = ShapeOf(b);
  int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
  ExactShape r;
  if (op == u"+" || op == u"-") {
    r.scale = std::max(s1, s2);
    r.precision = std::max(p1 - s1, p2 - s2) + r.scale + 1;
  } else if (op == u"*") {
    r.precision = p1 + p2 + 1;
    r.scale = s1 + s2;
  } else if (op == u"/") {
    r.scale = std::max(6, s1 + p2 + 1);
    r.precision = p1 - s1 + s2 + r.scale;
  } else {
    r.scale = std::max(s1, s2);
    r.precision = std::min(p1 - s1, p2 - s2) + r.scale;
  }
  // DECIMAL with anything stays DECIMAL; NUMERIC only among NUMERICs.
  SqlType type = a.type == SqlType::Decimal || b.type == SqlType::Decimal ? SqlType::Decimal : SqlType::Numeric;
  return ExactType(type, r);
}

Decimal AsDecimal(const Value& value) {
  if (auto* n = std::get_if<int64_t>(&value)) return Decimal{*n, 0};
  return std::get<Decimal>(value);
}

double AsDouble(const Value& value) {
  if (auto* n = std::get_if<int64_t>(&value)) return static_cast<double>(*n);
  if (auto* d = std::get_if<Decimal>(&value)) return DecimalToDouble(*d);
  return std::get<double>(value);
}

namespace {

int64_t IntegerResult(const std::u16string& op, int64_t a, int64_t b, const TypeFacts& type) {
  int64_t r = 0;
  bool overflow = false;
  if (op == u"+") overflow = __builtin_add_overflow(a, b, &r);
  else if (op == u"-") overflow = __builtin_sub_overflow(a, b, &r);
  else if (op == u"*") overflow = __builtin_mul_overflow(a, b, &r);
  else {
    if (b == 0) throw SqlError(Msg::DivideByZero);
    if (b == -1 && a == INT64_MIN) overflow = true;
    else r = op == u"/" ? a / b : a % b;
  }
  if (overflow || r > type.maximum || r < type.minimum) throw SqlError(Msg::ArithmeticOverflow, type.name);
  return r;
}

Value ExactResult(const std::u16string& op, const Decimal& x, const Decimal& y, const TypeDecl& result) {
  const TypeFacts& facts = FactsOf(result.type);
  const int scale = facts.sizing == Sizing::PrecisionScale ? result.scale : facts.scale;
  std::optional<Decimal> r;
  if (op == u"+") r = AddDecimals(x, y, scale);
  else if (op == u"-") r = SubtractDecimals(x, y, scale);
  else if (op == u"*") r = MultiplyDecimals(x, y, scale);
  else {
    if (y.unscaled == 0) throw SqlError(Msg::DivideByZero);
    r = op == u"/" ? DivideDecimals(x, y, scale) : ModuloDecimals(x, y, scale);
  }
  const std::u16string name = facts.sizing == Sizing::PrecisionScale ? u"numeric" : facts.name;
  bool fits = r && (facts.sizing == Sizing::PrecisionScale ? FitsPrecision(*r, result.length)
                                                            : r->unscaled >= facts.minimum && r->unscaled <= facts.maximum);
  if (!fits) throw SqlError(Msg::ArithmeticOverflow, name);
  return *r;
}

Value ApproximateResult(const std::u16string& op, double x, double y, const TypeDecl& result) {
  double r;
  if (op == u"+") r = x + y;
  else if (op == u"-") r = x - y;
  else if (op == u"*") r = x * y;
  else {
    if (y == 0) throw SqlError(Msg::DivideByZero);
    r = x / y;
  }
  if (result.type == SqlType::Real) r = static_cast<double>(static_cast<float>(r));
  if (!std::isfinite(r)) throw SqlError(Msg::ArithmeticOverflow, TypeName(result.type));
  return r;
}

}  // namespace

Value NumericResult(const std::u16string& op, const TypedValue& a, const TypedValue& b, const TypeDecl& result) {
  const TypeFacts& facts = FactsOf(result.type);
  switch (facts.family) {
    case TypeFamily::Integer:
      return IntegerResult(op, std::get<int64_t>(ConvertValue(a.value, a.type, result, {})),
                           std::get<int64_t>(ConvertValue(b.value, b.type, result, {})), facts);
    case TypeFamily::Exact: {
      // MONEY operands meet at MONEY's scale; DECIMAL ones keep their own.
      if (facts.sizing != Sizing::PrecisionScale)
        return ExactResult(op, std::get<Decimal>(ConvertValue(a.value, a.type, result, {})),
                           std::get<Decimal>(ConvertValue(b.value, b.type, result, {})), result);
      return ExactResult(op, AsDecimal(a.value), AsDecimal(b.value), result);
    }
    default:
      return ApproximateResult(op, AsDouble(a.value), AsDouble(b.value), result);
  }
}

int CompareNumbers(const Value& a, const Value& b) {
  if (std::holds_alternative<double>(a) || std::holds_alternative<double>(b)) {
    double x = AsDouble(a), y = AsDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (std::holds_alternative<Decimal>(a) || std::holds_alternative<Decimal>(b))
    return CompareDecimals(AsDecimal(a), AsDecimal(b));
  int64_t x = std::get<int64_t>(a), y = std::get<int64_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace quillmoor::server
