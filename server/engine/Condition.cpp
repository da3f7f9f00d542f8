#include "server/engine/Condition.h"

#include <algorithm>
#include <cmath>

#include "server/common/Errors.h"
#include "server/engine/Decimal.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Numbers.h"
#include "server/engine/Scalar.h"
#include "server/engine/StackRoom.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// A column of a join: among the tables the qualifier names, or among them all.
int ResolveJoinedColumn(const Expr& column, const TableScope& scope) {
  int found = -1;
  bool qualifierKnown = false;
  for (const ScopeSource& source : *scope.sources) {
    if (!column.qualifier.empty() && !EqualsIgnoreCase(column.qualifier, source.Exposed())) continue;
    qualifierKnown = true;
    for (size_t i = source.first; i < source.first + source.count; ++i) {
      if (!EqualsIgnoreCase(scope.table.columns[i].name, column.name)) continue;
      if (found >= 0) throw SqlError(Msg::AmbiguousColumnName, column.name);
      found = static_cast<int>(i);
    }
  }
  if (found >= 0) return found;
  if (!qualifierKnown) throw SqlError(Msg::UnboundIdentifier, column.qualifier + u"." + column.name);
  throw SqlError(Msg::InvalidColumnName, column.name);
}

}  // namespace

const ScopeSource* SourceOf(const TableScope& scope, size_t column) {
  if (!scope.sources) return nullptr;
  for (const ScopeSource& source : *scope.sources)
    if (column >= source.first && column < source.first + source.count) return &source;
  return nullptr;
}

std::u16string QualifiedColumnName(const TableScope& scope, size_t column) {
  const ScopeSource* source = SourceOf(scope, column);
  return (source ? source->Exposed() : scope.table.name) + u"." + scope.table.columns[column].name;
}

int ResolveColumn(const Expr& column, const TableScope& scope) {
  if (scope.sources) return ResolveJoinedColumn(column, scope);
  if (!column.qualifier.empty() && !EqualsIgnoreCase(column.qualifier, scope.table.name) &&
      !EqualsIgnoreCase(column.qualifier, scope.alias))
    throw SqlError(Msg::UnboundIdentifier, column.qualifier + u"." + column.name);
  int index = scope.table.Find(column.name);
  if (index < 0) throw SqlError(Msg::InvalidColumnName, column.name);
  return index;
}

std::string ColumnOperand(const ColumnDef& column) {
  return IsText(column.type.type) ? CollatedOperand(column.physical, column.collation.rule) : column.physical;
}

namespace {

// The operator as SQL Server names it in 468.
std::u16string_view OperationName(const std::u16string& op) {
  if (op == u"=") return u"equal to";
  if (op == u"<>") return u"not equal to";
  if (op == u"<") return u"less than";
  if (op == u">") return u"greater than";
  if (op == u"<=") return u"less than or equal to";
  return u"greater than or equal to";
}

std::string SqlOperator(const std::u16string& op) {
  std::string out;
  for (char16_t c : op) out += static_cast<char>(c);
  return out;
}

// Where a number falls among the values of a numeric column: one of them,
// between two of them (floor is the one below), or past either end.
struct Placement {
  enum class Kind { Exact, Between, Above, Below } kind;
  Value floor;
};

__int128 PowerOfTen(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The number as an exact one at the scale, rounded down; exact tells
// whether nothing was lost.
Decimal FloorAtScale(const Value& number, int scale, bool& exact) {
  if (auto* x = std::get_if<double>(&number)) {
    long double scaled = static_cast<long double>(*x) * static_cast<long double>(PowerOfTen(scale));
    long double low = std::floor(scaled);
    exact = low == scaled;
    long double limit = 1e38L;
    return Decimal{static_cast<__int128>(std::clamp(low, -limit, limit)), static_cast<uint8_t>(scale)};
  }
  Decimal d = AsDecimal(number);
  exact = true;
  if (d.scale <= scale) return *Rescale(d, scale);
  __int128 divisor = PowerOfTen(d.scale - scale);
  __int128 q = d.unscaled / divisor, r = d.unscaled % divisor;
  if (r != 0) {
    exact = false;
    if (r < 0) --q;
  }
  return Decimal{q, static_cast<uint8_t>(scale)};
}

Placement Place(const Value& number, const ColumnDef& column) {
  const TypeFacts& facts = FactsOf(column.type.type);
  const bool integer = facts.family == TypeFamily::Integer;
  const int scale = integer ? 0 : facts.sizing == Sizing::PrecisionScale ? column.type.scale : facts.scale;
  bool exact;
  Decimal floor = FloorAtScale(number, scale, exact);
  const bool above = integer || facts.money ? floor.unscaled > facts.maximum
                                             : floor.unscaled > 0 && !FitsPrecision(floor, column.type.length);
  const bool below = integer || facts.money ? floor.unscaled < facts.minimum
                                             : floor.unscaled < 0 && !FitsPrecision(floor, column.type.length);
  if (above || (floor.unscaled == facts.maximum && !exact && (integer || facts.money))) return {Placement::Kind::Above, {}};
  if (below) return {Placement::Kind::Below, {}};
  Value stored = integer ? Value{static_cast<int64_t>(floor.unscaled)} : Value{floor};
  if (column.type.type == SqlType::Bit && !exact) return {Placement::Kind::Between, stored};
  return {exact ? Placement::Kind::Exact : Placement::Kind::Between, stored};
}

// The operator with its operands swapped: 1 < c is c > 1.
std::u16string Mirrored(const std::u16string& op) {
  if (op == u"<") return u">";
  if (op == u">") return u"<";
  if (op == u"<=") return u">=";
  if (op == u">=") return u"<=";
  return op;
}

// A numeric column against a number it may not hold exactly (9.5 against an
// INT, 1.234 against a DECIMAL(5,2), 300 against a TINYINT): SQL Server
// compares in the wider type, so the comparison is rewritten over the
// column's own values instead of rounding the constant into them.
std::string NumericComparison(const ColumnDef& column, std::u16string op, const Value& number,
                              std::vector<Value>& binds) {
  const std::string c = column.physical;
  const std::string always = "(" + c + " = " + c + ")", never = "(" + c + " <> " + c + ")";
  Placement place = Place(number, column);
  const bool less = op == u"<" || op == u"<=";
  switch (place.kind) {
    case Placement::Kind::Exact:
      binds.push_back(place.floor);
      return "(" + c + " " + SqlOperator(op) + " ?)";
    case Placement::Kind::Between:
      if (op == u"=") return never;
      if (op == u"<>") return always;
      binds.push_back(place.floor);
      return "(" + c + (less ? " <= ?)" : " > ?)");
    case Placement::Kind::Above:
      return less || op == u"<>" ? always : never;
    case Placement::Kind::Below:
      return !less && op != u"=" ? always : never;
  }
  return never;
}

bool IsNumericPair(const ColumnDef& column, const TypedValue& constant) {
  const TypeFamily family = FactsOf(column.type.type).family;
  return (family == TypeFamily::Integer || family == TypeFamily::Exact) && !constant.untyped &&
         !std::holds_alternative<std::monostate>(constant.value) && IsNumber(constant.type.type);
}

// Two numeric columns SQLite cannot compare as they are stored: an INT and
// a DECIMAL, or DECIMALs of two scales.
bool NeedsNumberComparison(const ColumnDef& a, const ColumnDef& b) {
  if (!IsNumber(a.type.type) || !IsNumber(b.type.type)) return false;
  const TypeFacts& x = FactsOf(a.type.type);
  const TypeFacts& y = FactsOf(b.type.type);
  if (x.storage != y.storage) return true;
  return x.storage == Storage::Decimal && StoredScale(a.type) != StoredScale(b.type);
}

std::string Compare(const Expr& e, const TableScope& scope, const ExecutionContext& context,
                    std::vector<Value>& binds) {
  const Expr& left = e.args[0];
  const Expr& right = e.args[1];
  bool leftColumn = left.kind == Expr::Kind::Column;
  bool rightColumn = right.kind == Expr::Kind::Column;
  if (leftColumn && rightColumn) {
    const ColumnDef& a = scope.table.columns[static_cast<size_t>(ResolveColumn(left, scope))];
    const ColumnDef& b = scope.table.columns[static_cast<size_t>(ResolveColumn(right, scope))];
    if (IsText(a.type.type) && IsText(b.type.type) && a.collation.rule != b.collation.rule)
      throw SqlError(Msg::CollationConflict, a.collation.name, b.collation.name, OperationName(e.op));
    if (NeedsNumberComparison(a, b))
      return "(qm_number(" + a.physical + ") " + SqlOperator(e.op) + " qm_number(" + b.physical + "))";
    return "(" + ColumnOperand(a) + " " + SqlOperator(e.op) + " " + ColumnOperand(b) + ")";
  }
  if (leftColumn || rightColumn) {
    const ColumnDef& column =
        scope.table.columns[static_cast<size_t>(ResolveColumn(leftColumn ? left : right, scope))];
    TypedValue constant = EvaluateConstant(leftColumn ? right : left, context);
    if (IsNumericPair(column, constant))
      return NumericComparison(column, leftColumn ? e.op : Mirrored(e.op), constant.value, binds);
    binds.push_back(Convert(constant.value, constant.type, column.type, context.session.options.dateOrder));
    std::string marker = IsText(column.type.type) ? "qm_text(?)" : "?";
    return leftColumn ? "(" + ColumnOperand(column) + " " + SqlOperator(e.op) + " " + marker + ")"
                      : "(" + marker + " " + SqlOperator(e.op) + " " + ColumnOperand(column) + ")";
  }
  return Truth(e, context, nullptr).value_or(false) ? "1" : "0";
}

// The operands [first, last) of an AND or OR chain, in order, as a balanced
// tree of parenthesised pairs: SQLite limits how deep an expression may nest,
// and a chain of thousands of operands written flat would be that deep.
std::string TranslateChain(const Expr& chain, size_t first, size_t last, const TableScope& scope,
                           const ExecutionContext& context, std::vector<Value>& binds) {
  if (last - first == 1) return TranslateCondition(chain.args[first], scope, context, binds);
  const size_t middle = first + (last - first) / 2;
  std::string left = TranslateChain(chain, first, middle, scope, context, binds);
  std::string right = TranslateChain(chain, middle, last, scope, context, binds);
  return "(" + left + (chain.kind == Expr::Kind::And ? " AND " : " OR ") + right + ")";
}

// The column c when every operand of an OR chain is "c = constant" (either
// way round), which SQL Server clients send for a list of keys.
std::optional<int> EqualitiesOfOneColumn(const Expr& chain, const TableScope& scope) {
  if (chain.kind != Expr::Kind::Or) return std::nullopt;
  std::optional<int> column;
  for (const Expr& operand : chain.args) {
    if (operand.kind != Expr::Kind::Compare || operand.op != u"=") return std::nullopt;
    const bool leftColumn = operand.args[0].kind == Expr::Kind::Column;
    if (leftColumn == (operand.args[1].kind == Expr::Kind::Column)) return std::nullopt;
    const int index = ResolveColumn(operand.args[leftColumn ? 0 : 1], scope);
    if (column && *column != index) return std::nullopt;
    column = index;
  }
  return column;
}

// Such a chain as "c IN (...)", which means the same under SQL's logic.
// SQLite plans and compiles a long OR chain in time that grows with the
// square of its length (100,000 keys take minutes, beyond reach of a cancel),
// an IN list in time that grows with its length.
std::string TranslateInList(const Expr& chain, const ColumnDef& column, const ExecutionContext& context,
                            std::vector<Value>& binds) {
  const std::string marker = IsText(column.type.type) ? "qm_text(?)" : "?";
  std::string list;
  for (const Expr& operand : chain.args) {
    const bool leftColumn = operand.args[0].kind == Expr::Kind::Column;
    TypedValue constant = EvaluateConstant(operand.args[leftColumn ? 1 : 0], context);
    if (IsNumericPair(column, constant)) {
      // A number the column cannot hold equals none of its values.
      Placement place = Place(constant.value, column);
      if (place.kind != Placement::Kind::Exact) continue;
      binds.push_back(place.floor);
    } else {
      binds.push_back(Convert(constant.value, constant.type, column.type, context.session.options.dateOrder));
    }
    list += (list.empty() ? "" : ", ") + marker;
  }
  return "(" + ColumnOperand(column) + " IN (" + list + "))";
}

}  // namespace

bool ConstantConditionHolds(const Expr& condition, const ExecutionContext& context) {
  return Truth(condition, context, nullptr).value_or(false);
}

bool TranslatesToSql(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::And:
    case Expr::Kind::Or:
    case Expr::Kind::Not:
      for (const Expr& operand : e.args)
        if (!TranslatesToSql(operand)) return false;
      return true;
    case Expr::Kind::Compare: {
      // A column against a column or against a constant; anything else is
      // computed row by row.
      bool leftColumn = e.args[0].kind == Expr::Kind::Column, rightColumn = e.args[1].kind == Expr::Kind::Column;
      if (leftColumn && rightColumn) return true;
      if (leftColumn) return !RefersToColumn(e.args[1]);
      if (rightColumn) return !RefersToColumn(e.args[0]);
      return !RefersToColumn(e);
    }
    case Expr::Kind::IsNull:
    case Expr::Kind::IsNotNull:
      return e.args[0].kind == Expr::Kind::Column || !RefersToColumn(e.args[0]);
    case Expr::Kind::Like:
    case Expr::Kind::In:
    case Expr::Kind::Between:
      return !RefersToColumn(e);
    default:
      return true;  // no condition: TranslateCondition reports it
  }
}

std::string TranslateCondition(const Expr& e, const TableScope& scope, const ExecutionContext& context,
                               std::vector<Value>& binds) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  switch (e.kind) {
    case Expr::Kind::And:
    case Expr::Kind::Or:
      if (std::optional<int> column = EqualitiesOfOneColumn(e, scope))
        return TranslateInList(e, scope.table.columns[static_cast<size_t>(*column)], context, binds);
      return TranslateChain(e, 0, e.args.size(), scope, context, binds);
    case Expr::Kind::Not:
      return "(NOT " + TranslateCondition(e.args[0], scope, context, binds) + ")";
    case Expr::Kind::Compare:
      return Compare(e, scope, context, binds);
    case Expr::Kind::Like:
    case Expr::Kind::In:
    case Expr::Kind::Between:
      return Truth(e, context, nullptr).value_or(false) ? "1" : "0";
    case Expr::Kind::IsNull:
    case Expr::Kind::IsNotNull: {
      const Expr& operand = e.args[0];
      std::string test = e.kind == Expr::Kind::IsNull ? " IS NULL" : " IS NOT NULL";
      if (operand.kind == Expr::Kind::Column)
        return "(" + scope.table.columns[static_cast<size_t>(ResolveColumn(operand, scope))].physical + test + ")";
      bool isNull = std::holds_alternative<std::monostate>(EvaluateConstant(operand, context).value);
      return isNull == (e.kind == Expr::Kind::IsNull) ? "1" : "0";
    }
    default:
      throw SqlError(Msg::NotACondition, e.kind == Expr::Kind::Column ? e.name : u"WHERE");
  }
}

}  // namespace quillmoor::server
