#include "server/engine/Aggregates.h"

#include "server/common/Errors.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarErrors.h"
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
  SqlType t = argument.type.type;
  if (t != SqlType::Int && t != SqlType::BigInt) throw errors::InvalidOperand(TypeName(t), e.name);
  return argument.type;
}

void Accumulator::Add(const TypedValue& value, const ExecutionContext& context) {
  if (IsNullValue(value.value)) return;
  ++count_;
  const std::u16string& name = e_->name;
  if (name == u"sum" || name == u"avg") {
    int64_t n = std::get<int64_t>(Convert(value.value, value.type, type_, context.session.options.dateOrder));
    if (__builtin_add_overflow(sum_, n, &sum_) ||
        (name == u"sum" && type_.type == SqlType::Int && (sum_ > INT32_MAX || sum_ < INT32_MIN)))
      throw errors::ArithmeticOverflow(TypeName(type_.type));
  } else if (name == u"min" || name == u"max") {
    std::optional<int> order = best_ ? CompareValues(value, *best_, rule_, context) : std::nullopt;
    if (!best_ || (name == u"min" ? *order < 0 : *order > 0)) best_ = value;
  }
}

TypedValue Accumulator::Result() const {
  if (e_->kind == Expr::Kind::CountStar || e_->name == u"count") return TypedValue{count_, type_};
  if (count_ == 0) return TypedValue{std::monostate{}, type_};
  if (e_->name == u"sum") return TypedValue{sum_, type_};
  if (e_->name == u"avg") return TypedValue{sum_ / count_, type_};
  return TypedValue{best_->value, type_};
}

}  // namespace quillmoor::server
