#include "server/engine/Scalar.h"

#include <cmath>

#include "server/engine/Aggregates.h"
#include "server/engine/Assign.h"
#include "server/engine/Decimal.h"
#include "server/engine/DateStyles.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/ScalarFunctions.h"
#include "server/engine/Numbers.h"
#include "server/engine/ScalarTypes.h"
#include "server/engine/Session.h"
#include "server/engine/StackRoom.h"
#include "server/common/Text.h"
#include "server/engine/TextMatch.h"

namespace quillmoor::server {

namespace {

TypedValue Null(TypeDecl type) { return TypedValue{std::monostate{}, type}; }

std::u16string_view OperatorName(const std::u16string& op) {
  if (op == u"+") return u"add";
  if (op == u"-") return u"subtract";
  if (op == u"*") return u"multiply";
  if (op == u"/") return u"divide";
  return u"modulo";
}

// DATETIME arithmetic counts in days from 1900-01-01: a number is that many
// days, a DATETIME its distance from that day.
int64_t DateTimeOffset(const Value& v) {
  static const int64_t base = TotalTicks(FromCivil(CivilTime{1900, 1, 1}).value());
  if (auto* t = std::get_if<Timestamp>(&v)) return TotalTicks(*t) - base;
  if (auto* n = std::get_if<int64_t>(&v)) return *n * kTicksPerDay;
  return static_cast<int64_t>(std::llround(AsDouble(v) * kTicksPerDay));
}

Value DateTimeFromOffset(int64_t offset) {
  static const int64_t base = TotalTicks(FromCivil(CivilTime{1900, 1, 1}).value());
  int64_t total = base + offset;
  std::optional<Timestamp> t;
  if (total >= 0) t = RoundToDateTime(FromTotalTicks(total));
  if (!t) throw SqlError(Msg::ArithmeticOverflow, u"datetime");
  return *t;
}

// CONCAT_NULL_YIELDS_NULL: a NULL part makes the whole NULL. The result is
// as long as both parts, up to the type's limit unless either is MAX.
TypedValue Concatenate(const TypedValue& a, const TypedValue& b) {
  bool unicode = (!a.untyped && IsUnicode(a.type.type)) || (!b.untyped && IsUnicode(b.type.type));
  SqlType type = unicode ? SqlType::NVarChar : SqlType::VarChar;
  int32_t la = a.untyped ? 0 : a.type.length, lb = b.untyped ? 0 : b.type.length;
  int32_t length = la == -1 || lb == -1 ? -1 : std::min(la + lb, MaxTextLength(type));
  TypeDecl result{type, std::max(length == 0 ? 1 : length, -1), 0};
  if (IsNullValue(a.value) || IsNullValue(b.value)) return Null(result);
  std::u16string text = TextOf(a.value) + TextOf(b.value);
  if (length > 0 && text.size() > static_cast<size_t>(length)) text.resize(static_cast<size_t>(length));
  return TypedValue{MakeText(std::move(text), type), result};
}

// VARBINARY + VARBINARY joins the bytes, up to 8,000 unless either is MAX.
TypedValue JoinBytes(const TypedValue& a, const TypedValue& b) {
  int32_t la = a.untyped ? 0 : a.type.length, lb = b.untyped ? 0 : b.type.length;
  int32_t length = la == -1 || lb == -1 ? -1 : std::min(la + lb, 8000);
  TypeDecl result{SqlType::VarBinary, std::max(length == 0 ? 1 : length, -1), 0};
  if (IsNullValue(a.value) || IsNullValue(b.value)) return Null(result);
  Bytes bytes = std::get<Bytes>(a.value);
  const Bytes& tail = std::get<Bytes>(b.value);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  if (length > 0 && bytes.size() > static_cast<size_t>(length)) bytes.resize(static_cast<size_t>(length));
  return TypedValue{std::move(bytes), result};
}

// An operand that is no number yet (a text) in the type it meets.
TypedValue AsNumberOperand(const TypedValue& v, const TypeDecl& type, DateOrder order) {
  if (v.untyped || IsNumber(v.type.type)) return v;
  return TypedValue{Convert(v.value, v.type, type, order), type};
}

TypedValue Arithmetic(const std::u16string& op, const TypedValue& a, const TypedValue& b, DateOrder order) {
  if (a.untyped && b.untyped) {
    TypedValue v = Null(TypeDecl{SqlType::Int, 0, 0});
    v.untyped = true;
    return v;
  }
  bool aText = a.untyped || IsText(a.type.type), bText = b.untyped || IsText(b.type.type);
  if (op == u"+" && aText && bText) return Concatenate(a, b);
  bool aBytes = a.untyped || FactsOf(a.type.type).family == TypeFamily::Binary;
  bool bBytes = b.untyped || FactsOf(b.type.type).family == TypeFamily::Binary;
  if (op == u"+" && aBytes && bBytes) return JoinBytes(a, b);
  TypeDecl type = HigherType(a, b);
  if (!a.untyped) CheckConversion(a.type, type);
  if (!b.untyped) CheckConversion(b.type, type);
  const TypeFacts& facts = FactsOf(type.type);
  bool bothBit = (a.untyped || a.type.type == SqlType::Bit) && (b.untyped || b.type.type == SqlType::Bit);
  bool dayCounting = facts.family == TypeFamily::Timestamp && facts.countsDays;
  if ((!IsNumber(type.type) && !dayCounting) || (type.type == SqlType::Bit && bothBit) ||
      (dayCounting && op != u"+" && op != u"-") || (facts.family == TypeFamily::Approximate && op == u"%"))
    throw SqlError(Msg::InvalidOperand, TypeName(type.type), OperatorName(op));
  if (dayCounting) {
    if (IsNullValue(a.value) || IsNullValue(b.value)) return Null(type);
    // Texts read as dates; numbers stay a count of days.
    auto operand = [&](const TypedValue& v) {
      return IsText(v.type.type) ? Convert(v.value, v.type, type, order) : v.value;
    };
    int64_t x = DateTimeOffset(operand(a)), y = DateTimeOffset(operand(b));
    Value sum = DateTimeFromOffset(op == u"+" ? x + y : x - y);
    if (type.type != SqlType::DateTime) sum = Convert(sum, TypeDecl{SqlType::DateTime, 0, 3}, type, order);
    return TypedValue{sum, type};
  }
  TypedValue x = AsNumberOperand(a, type, order), y = AsNumberOperand(b, type, order);
  TypeDecl result = NumericResultType(op, x.untyped ? type : x.type, y.untyped ? type : y.type, type);
  if (IsNullValue(a.value) || IsNullValue(b.value)) return Null(result);
  return TypedValue{NumericResult(op, x, y, result), result};
}

// MONEY as CONVERT writes it: style 0 with two digits after the point,
// 1 with thousands separators too, 2 with all four.
std::u16string MoneyText(const Decimal& value, int64_t style) {
  std::u16string text = DecimalText(style == 2 ? value : *Rescale(value, 2));
  if (style != 1) return text;
  size_t point = text.find(u'.');
  size_t first = text[0] == u'-' ? 1 : 0;
  for (size_t i = point; i > first + 3; i -= 3) text.insert(i - 3, 1, u',');
  return text;
}

// The text of a value converted explicitly, in a CONVERT style for dates
// and MONEY.
std::u16string CastText(const TypedValue& v, int64_t style) {
  const TypeFacts& facts = FactsOf(v.type.type);
  if (auto* t = std::get_if<Timestamp>(&v.value)) {
    bool two = v.type.type != SqlType::DateTime && v.type.type != SqlType::SmallDateTime;
    // A DATE takes the styles that write only a date (mm/dd/yyyy, dd/mm/yyyy,
    // yyyymmdd); otherwise DATE and TIME are written in their own form.
    if (facts.hasDate && !facts.hasTime && (style == 101 || style == 103 || style == 112))
      return *FormatDateStyle(*t, style, 0, true);
    if (!facts.hasDate || !facts.hasTime) return TextOfType(v.value, v.type);
    // Without a style a DATETIME is written as style 0, a DATETIME2 as 121.
    int64_t chosen = style >= 0 ? style : two ? 121 : 0;
    std::optional<std::u16string> text = FormatDateStyle(*t, chosen, two ? v.type.scale : 3, two);
    if (!text) throw SqlError(Msg::InvalidStyle, style, TypeName(v.type.type));
    return *text;
  }
  if (auto* d = std::get_if<Decimal>(&v.value); d && facts.money) return MoneyText(*d, style);
  return TextOf(v.value);
}

// CAST and CONVERT: explicit conversions allow more than implicit ones (a
// DATETIME to a number of days) and cut texts to the target's length.
Value CastValue(const TypedValue& v, const TypeDecl& to, int64_t style, DateOrder order) {
  const SqlType from = v.type.type;
  CheckExplicitConversion(v.type, to);
  if (IsNullValue(v.value)) return v.value;
  if (IsText(to.type) && !std::holds_alternative<Bytes>(v.value)) {
    std::u16string text = CastText(v, style);
    if (to.length > 0 && text.size() > static_cast<size_t>(to.length)) {
      // A number too long for its text is '*' in VARCHAR and an error in NVARCHAR.
      if (IsInteger(from)) {
        if (!IsUnicode(to.type)) return std::string("*");
        throw SqlError(Msg::ArithmeticOverflow, TypeName(to.type));
      }
      if (IsNumber(from)) throw SqlError(Msg::OverflowConverting, TypeName(from), TypeName(to.type));
      text.resize(static_cast<size_t>(to.length));
    }
    return PadToLength(MakeText(std::move(text), to.type), to);
  }
  if (IsInteger(to.type) && FactsOf(from).family == TypeFamily::Timestamp) {
    // Days since 1900-01-01, rounded to the nearest day.
    int64_t offset = DateTimeOffset(v.value);
    int64_t days = offset / kTicksPerDay - (offset % kTicksPerDay < 0 ? 1 : 0);
    if (offset - days * kTicksPerDay >= kTicksPerDay / 2) ++days;
    return Convert(Value{days}, TypeDecl{SqlType::BigInt, 0, 0}, to, order);
  }
  if (IsTimestamp(to.type) && IsText(from) && style >= 0) {
    std::optional<DateOrder> styled = StyleDateOrder(style, order);
    if (!styled) throw SqlError(Msg::InvalidStyle, style, TypeName(from));
    order = *styled;
  }
  Value out = ConvertValue(v.value, v.type, to, order);
  // An explicit conversion cuts texts and bytes to the target's length.
  if ((IsText(to.type) || FactsOf(to.type).family == TypeFamily::Binary) && to.length > 0 &&
      TextLength(out) > static_cast<size_t>(to.length))
    out = TruncateText(out, static_cast<size_t>(to.length));
  return PadToLength(std::move(out), to);
}

// The collation texts of a comparison or function compare under: that of
// the first column among its operands, else the current database's.
CollationRule RuleOf(const Expr& e, const ExecutionContext& c, const RowContext* row) {
  if (row) {
    for (const Expr& operand : e.args) {
      if (operand.kind != Expr::Kind::Column) continue;
      const ColumnDef& column = row->scope.table.columns[static_cast<size_t>(ResolveColumn(operand, row->scope))];
      if (IsText(column.type.type)) return column.collation.rule;
    }
  }
  return c.session.Current().collation.rule;
}

bool Holds(int order, const std::u16string& op) {
  if (op == u"=") return order == 0;
  if (op == u"<>") return order != 0;
  if (op == u"<") return order < 0;
  if (op == u">") return order > 0;
  if (op == u"<=") return order <= 0;
  return order >= 0;
}

// One walk over an expression. In typing mode every leaf is NULL of its
// type, so that only the result type is found and no operation can fail on
// a value.
class Evaluator {
 public:
  Evaluator(const ExecutionContext& context, const RowContext* row, const TableScope* scope, bool typing)
      : c_(context), row_(row), scope_(row ? &row->scope : scope), typing_(typing) {}

  TypedValue Value(const Expr& e) {
    if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
    switch (e.kind) {
      case Expr::Kind::Literal: {
        TypedValue v{typing_ ? quillmoor::server::Value{} : e.value, e.type};
        v.untyped = IsNullValue(e.value);
        return v;
      }
      case Expr::Kind::Column:
        return Column(e);
      case Expr::Kind::Function:
        return Function(e);
      case Expr::Kind::Binary:
        return Arithmetic(e.op, Value(e.args[0]), Value(e.args[1]), c_.session.options.dateOrder);
      case Expr::Kind::Negate:
        return Negate(e);
      case Expr::Kind::Case:
        return Case(e);
      case Expr::Kind::Cast:
        return Cast(e);
      case Expr::Kind::CountStar:
        if (row_ && row_->aggregates) return Aggregate(e);
        return EvaluateConstant(e, c_);
      case Expr::Kind::Compare:
      case Expr::Kind::And:
      case Expr::Kind::Or:
      case Expr::Kind::Not:
      case Expr::Kind::IsNull:
      case Expr::Kind::IsNotNull:
      case Expr::Kind::Like:
      case Expr::Kind::In:
      case Expr::Kind::Between:
        // A condition where a value belongs (SELECT a = b).
        throw SqlError(Msg::ConditionExpected);
      case Expr::Kind::DefaultValue:
        // Only a VALUES list or an UPDATE's SET may take a column's default.
        throw SqlError(Msg::IncorrectSyntaxKeyword, u"DEFAULT").AtLine(e.line);
      default: {
        if (RefersToColumn(e)) throw SqlError(Msg::InvalidColumnName, e.name);
        TypedValue v = EvaluateConstant(e, c_);
        if (typing_) v.value = std::monostate{};
        return v;
      }
    }
  }

  std::optional<bool> Truth(const Expr& e) {
    if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
    switch (e.kind) {
      case Expr::Kind::And:
      case Expr::Kind::Or: {
        // AND is false once any operand is, OR true; otherwise unknown if any is.
        const bool decisive = e.kind == Expr::Kind::Or;
        bool unknown = false;
        for (const Expr& operand : e.args) {
          std::optional<bool> truth = Truth(operand);
          if (truth == decisive) return decisive;
          if (!truth) unknown = true;
        }
        if (unknown) return std::nullopt;
        return !decisive;
      }
      case Expr::Kind::Not: {
        std::optional<bool> a = Truth(e.args[0]);
        if (!a) return std::nullopt;
        return !*a;
      }
      case Expr::Kind::Compare: {
        std::optional<int> order = CompareValues(Value(e.args[0]), Value(e.args[1]), RuleOf(e, c_, row_), c_);
        if (!order) return std::nullopt;
        return Holds(*order, e.op);
      }
      case Expr::Kind::IsNull:
      case Expr::Kind::IsNotNull:
        return IsNullValue(Value(e.args[0]).value) == (e.kind == Expr::Kind::IsNull);
      case Expr::Kind::Like:
        return Like(e);
      case Expr::Kind::In:
        return In(e);
      case Expr::Kind::Between: {
        TypedValue v = Value(e.args[0]);
        CollationRule rule = RuleOf(e, c_, row_);
        std::optional<int> low = CompareValues(v, Value(e.args[1]), rule, c_);
        std::optional<int> high = CompareValues(v, Value(e.args[2]), rule, c_);
        if ((low && *low < 0) || (high && *high > 0)) return false;
        if (!low || !high) return std::nullopt;
        return true;
      }
      default:
        throw SqlError(Msg::NotACondition, e.kind == Expr::Kind::Column ? e.name : u"IF");
    }
  }

 private:
  TypedValue Column(const Expr& e) {
    if (!scope_) throw SqlError(Msg::InvalidColumnName, e.name);
    int index = ResolveColumn(e, *scope_);
    const ColumnDef& column = scope_->table.columns[static_cast<size_t>(index)];
    if (!row_ || typing_) return Null(column.type);
    return TypedValue{row_->values[static_cast<size_t>(index)], column.type};
  }

  TypedValue Negate(const Expr& e) {
    TypedValue v = Value(e.args[0]);
    if (v.untyped) return v;
    if (!IsNumber(v.type.type) || v.type.type == SqlType::Bit)
      throw SqlError(Msg::InvalidOperand, TypeName(v.type.type), u"minus");
    const TypeFacts& facts = FactsOf(v.type.type);
    if (auto* x = std::get_if<double>(&v.value)) *x = -*x;
    if (auto* d = std::get_if<Decimal>(&v.value)) {
      if (facts.money && -d->unscaled > facts.maximum) throw SqlError(Msg::ArithmeticOverflow, facts.name);
      d->unscaled = -d->unscaled;
    }
    if (auto* n = std::get_if<int64_t>(&v.value)) {
      if (*n == INT64_MIN || -*n < facts.minimum || -*n > facts.maximum)
        throw SqlError(Msg::ArithmeticOverflow, facts.name);
      *n = -*n;
    }
    return v;
  }

  // COUNT, SUM, MIN, MAX and AVG: the group's result, or in typing mode
  // the type; anywhere else (a WHERE) SQL Server's 147.
  TypedValue Aggregate(const Expr& e) {
    if (row_ && row_->aggregates)
      for (const auto& [expr, result] : *row_->aggregates)
        if (expr == &e) return result;
    if (!typing_) throw SqlError(Msg::AggregateInWhere);
    if (e.kind == Expr::Kind::CountStar) return Null(TypeDecl{SqlType::Int, 0, 0});
    if (e.args.size() != 1) throw SqlError(Msg::FunctionRequiresArguments, e.written, 1);
    return Null(AggregateType(e, Value(e.args[0])));
  }

  TypedValue Function(const Expr& e) {
    if (IsAggregate(e)) return Aggregate(e);
    const ScalarFunction* f = FindScalarFunction(e.name);
    if (!f) throw SqlError(Msg::UnknownFunction, e.written).AtLine(e.line);
    int count = static_cast<int>(e.args.size());
    if (count < f->minArguments || count > f->maxArguments) {
      if (f->minArguments == f->maxArguments)
        throw SqlError(Msg::FunctionRequiresArguments, e.written, f->minArguments);
      throw SqlError(Msg::FunctionRequiresArgumentRange, e.written, f->minArguments, f->maxArguments);
    }
    std::vector<TypedValue> arguments;
    arguments.reserve(e.args.size());
    for (const Expr& argument : e.args) arguments.push_back(Value(argument));
    f->checkArguments(arguments, e.written);
    TypeDecl result = f->resultType(arguments);
    if (typing_) return Null(result);
    if (f->nullGivesNull)
      for (const TypedValue& argument : arguments)
        if (IsNullValue(argument.value)) return Null(result);
    FunctionCall call{c_, arguments, result, RuleOf(e, c_, row_), e.written};
    return f->evaluate(call);
  }

  // The results of every branch decide the type, whichever branch is taken.
  TypedValue Case(const Expr& e) {
    const bool simple = e.op == u"simple";
    const size_t first = simple ? 1 : 0;
    const size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
    TypedValue type;
    type.untyped = true;
    Evaluator typing(c_, nullptr, scope_, true);
    auto widen = [&](const Expr& branch) {
      TypedValue t = typing.Value(branch);
      if (t.untyped) return;
      if (type.untyped) {
        type = t;
        return;
      }
      int32_t length = type.type.length == -1 || t.type.length == -1 ? -1 : std::max(type.type.length, t.type.length);
      type.type = HigherType(type, t);
      if (IsText(type.type.type)) type.type.length = length;
    };
    for (size_t k = first + 1; k < pairsEnd; k += 2) widen(e.args[k]);
    if (e.hasElse) widen(e.args.back());
    if (type.untyped) type.type = TypeDecl{SqlType::Int, 0, 0};
    if (typing_) return Null(type.type);

    const Expr* chosen = e.hasElse ? &e.args.back() : nullptr;
    TypedValue operand = simple ? Value(e.args[0]) : TypedValue{};
    for (size_t k = first; k < pairsEnd; k += 2) {
      bool taken = simple ? CompareValues(operand, Value(e.args[k]), RuleOf(e, c_, row_), c_) == 0
                          : Truth(e.args[k]).value_or(false);
      if (taken) {
        chosen = &e.args[k + 1];
        break;
      }
    }
    if (!chosen) return Null(type.type);
    TypedValue v = Value(*chosen);
    return TypedValue{Convert(v.value, v.type, type.type, c_.session.options.dateOrder), type.type};
  }

  TypedValue Cast(const Expr& e) {
    TypedValue v = Value(e.args[0]);
    int64_t style = -1;
    if (e.args.size() > 1) {
      TypedValue s = Value(e.args[1]);
      if (!typing_ && !IsNullValue(s.value))
        style = std::get<int64_t>(Convert(s.value, s.type, TypeDecl{SqlType::BigInt, 0, 0}, {}));
    }
    if (v.untyped) return Null(e.type);
    if (typing_) v.value = std::monostate{};
    return TypedValue{CastValue(v, e.type, style, c_.session.options.dateOrder), e.type};
  }

  std::optional<bool> Like(const Expr& e) {
    TypedValue text = Value(e.args[0]);
    TypedValue pattern = Value(e.args[1]);
    std::optional<char16_t> escape;
    if (e.args.size() > 2) {
      TypedValue given = Value(e.args[2]);
      if (IsNullValue(given.value)) return std::nullopt;
      std::u16string escapeText = TextOf(given.value);
      if (escapeText.size() != 1) throw SqlError(Msg::InvalidEscape, escapeText);
      escape = escapeText[0];
    }
    if (IsNullValue(text.value) || IsNullValue(pattern.value)) return std::nullopt;
    return MatchesLike(CastText(text, -1), TextOf(pattern.value), escape, RuleOf(e, c_, row_));
  }

  std::optional<bool> In(const Expr& e) {
    TypedValue v = Value(e.args[0]);
    CollationRule rule = RuleOf(e, c_, row_);
    bool unknown = false;
    for (size_t k = 1; k < e.args.size(); ++k) {
      std::optional<int> order = CompareValues(v, Value(e.args[k]), rule, c_);
      if (order == 0) return true;
      if (!order) unknown = true;
    }
    if (unknown) return std::nullopt;
    return false;
  }

  const ExecutionContext& c_;
  const RowContext* row_;
  const TableScope* scope_;
  bool typing_;
};

}  // namespace

Value ConvertExplicitly(const TypedValue& value, const TypeDecl& type, int64_t style, DateOrder order) {
  return CastValue(value, type, style, order);
}

bool RefersToColumn(const Expr& e) {
  if (e.kind == Expr::Kind::Column) return true;
  for (const Expr& argument : e.args)
    if (RefersToColumn(argument)) return true;
  return false;
}

std::optional<int> CompareValues(const TypedValue& a, const TypedValue& b, CollationRule rule,
                                 const ExecutionContext& context) {
  if (IsNullValue(a.value) || IsNullValue(b.value)) return std::nullopt;
  TypeDecl type = HigherType(a, b);
  DateOrder order = context.session.options.dateOrder;
  if (IsText(type.type)) {
    int r = CompareCollated(rule, TextOf(a.value), TextOf(b.value));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  // Numbers compare as numbers, each at its own scale.
  if (IsNumber(type.type) && IsNumber(a.type.type) && IsNumber(b.type.type)) {
    CheckConversion(a.type, type);
    CheckConversion(b.type, type);
    return CompareNumbers(a.value, b.value);
  }
  return CompareConverted(Convert(a.value, a.type, type, order), Convert(b.value, b.type, type, order));
}

TypedValue Evaluate(const Expr& expr, const ExecutionContext& context, const RowContext* row) {
  return Evaluator(context, row, nullptr, false).Value(expr);
}

TypedValue TypeOfExpression(const Expr& expr, const ExecutionContext& context, const TableScope* scope) {
  return Evaluator(context, nullptr, scope, true).Value(expr);
}

std::optional<bool> Truth(const Expr& condition, const ExecutionContext& context, const RowContext* row) {
  return Evaluator(context, row, nullptr, false).Truth(condition);
}

}  // namespace quillmoor::server
