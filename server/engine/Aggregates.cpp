#include "server/engine/Aggregates.h"

#include <algorithm>
#include <cmath>

#include "server/common/Errors.h"
#include "server/engine/Decimal.h"
#include "server/engine/Numbers.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarTypes.h"

namespace quillmoor::server {

bool IsAggregate(const Expr& e) {
  if (e.kind == Expr::Kind::CountStar) return true;
  if (e.kind != Expr::Kind::Function) return false;
  return e.name == u"count" || e.name == u"sum" || e.name == u"min" || e.name == u"max" || e.name == u"avg";
}

bool ContainsAggregate(const Expr& e) {
  if (IsAggregate(e)) return true;
  for (const Expr& argument : e.args)
    if (ContainsAggregate(argument)) return true;
  return false;
}

TypeDecl AggregateType(const Expr& e, const TypedValue& argument) {
  if (e.kind == Expr::Kind::CountStar || e.name == u"count") return TypeDecl{SqlType::Int, 0, 0};
  if (e.name == u"min" || e.name == u"max") return argument.untyped ? TypeDecl{SqlType::Int, 0, 0} : argument.type;
  if (argument.untyped) return TypeDecl{SqlType::Int, 0, 0};
  const TypeFacts& facts = FactsOf(argument.type.type);
  switch (facts.family) {
    case TypeFamily::Integer:
      if (facts.type == SqlType::Bit) break;
      return TypeDecl{facts.type == SqlType::BigInt ? SqlType::BigInt : SqlType::Int, 0, 0};
    case TypeFamily::Exact:
      if (facts.money) return TypeDecl{SqlType::Money, 0, 4};
      return TypeDecl{SqlType::Decimal, 38,
                      e.name == u"avg" ? std::max<uint8_t>(argument.type.scale, 6) : argument.type.scale};
    case TypeFamily::Approximate:
      return TypeDecl{SqlType::Float, 0, 0};
    default:
      break;
  }
  throw SqlError(Msg::InvalidOperand, facts.name, e.name);
}

void Accumulator::Add(const TypedValue& value, const ExecutionContext& context) {
  if (IsNullValue(value.value)) return;
  ++count_;
  const std::u16string& name = e_->name;
  if ((name == u"sum" || name == u"avg") && FactsOf(type_.type).family == TypeFamily::Approximate) {
    approximateSum_ += AsDouble(value.value);
    if (!std::isfinite(approximateSum_)) throw SqlError(Msg::ArithmeticOverflow, u"float");
  } else if ((name == u"sum" || name == u"avg") && FactsOf(type_.type).family == TypeFamily::Exact) {
    std::optional<Decimal> sum = AddDecimals(exactSum_, AsDecimal(value.value), type_.scale);
    const TypeFacts& facts = FactsOf(type_.type);
    if (!sum || (facts.money && (sum->unscaled > facts.maximum || sum->unscaled < facts.minimum)))
      throw SqlError(Msg::ArithmeticOverflow, facts.money ? facts.name : u"numeric");
    exactSum_ = *sum;
  } else if (name == u"sum" || name == u"avg") {
    int64_t n = std::get<int64_t>(Convert(value.value, value.type, type_, context.session.options.dateOrder));
    if (__builtin_add_overflow(sum_, n, &sum_) ||
        (name == u"sum" && type_.type == SqlType::Int && (sum_ > INT32_MAX || sum_ < INT32_MIN)))
      throw SqlError(Msg::ArithmeticOverflow, TypeName(type_.type));
  } else if (name == u"min" || name == u"max") {
    std::optional<int> order = best_ ? CompareValues(value, *best_, rule_, context) : std::nullopt;
    if (!best_ || (name == u"min" ? *order < 0 : *order > 0)) best_ = value;
  }
}

TypedValue Accumulator::Result() const {
  if (e_->kind == Expr::Kind::CountStar || e_->name == u"count") return TypedValue{count_, type_};
  if (count_ == 0) return TypedValue{std::monostate{}, type_};
  const TypeFamily family = FactsOf(type_.type).family;
  if (family == TypeFamily::Approximate && (e_->name == u"sum" || e_->name == u"avg"))
    return TypedValue{e_->name == u"sum" ? approximateSum_ : approximateSum_ / static_cast<double>(count_), type_};
  if (family == TypeFamily::Exact && e_->name == u"sum") return TypedValue{exactSum_, type_};
  if (family == TypeFamily::Exact && e_->name == u"avg")
    return TypedValue{*DivideDecimals(exactSum_, Decimal{count_, 0}, type_.scale), type_};
  if (e_->name == u"sum") return TypedValue{sum_, type_};
  if (e_->name == u"avg") return TypedValue{sum_ / count_, type_};
  return TypedValue{best_->value, type_};
}

}  // namespace quillmoor::server
