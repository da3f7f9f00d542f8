#include "server/engine/Condition.h"

#include "server/engine/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/StackRoom.h"
#include "server/engine/Text.h"

namespace quillmoor::server {

int ResolveColumn(const Expr& column, const TableScope& scope) {
  if (!column.qualifier.empty() && !EqualsIgnoreCase(column.qualifier, scope.table.name) &&
      !EqualsIgnoreCase(column.qualifier, scope.alias))
    throw errors::UnboundIdentifier(column.qualifier + u"." + column.name);
  int index = scope.table.Find(column.name);
  if (index < 0) throw errors::InvalidColumnName(column.name);
  return index;
}

std::string ColumnOperand(const ColumnDef& column) {
  return IsText(column.type.type) ? CollatedOperand(column.physical, column.collation.rule) : column.physical;
}

namespace {

// Orders two values of one type, texts under the collation; NULL never compares.
std::optional<int> CompareConstants(const Value& a, const Value& b, CollationRule rule) {
  if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b)) return std::nullopt;
  if (auto* x = std::get_if<int64_t>(&a)) {
    int64_t y = std::get<int64_t>(b);
    return *x < y ? -1 : *x > y ? 1 : 0;
  }
  if (auto* x = std::get_if<Timestamp>(&a)) {
    int64_t l = TotalTicks(*x), r = TotalTicks(std::get<Timestamp>(b));
    return l < r ? -1 : l > r ? 1 : 0;
  }
  int order = CompareCollated(rule, DisplayText(a), DisplayText(b));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool Holds(int order, const std::u16string& op) {
  if (op == u"=") return order == 0;
  if (op == u"<>") return order != 0;
  if (op == u"<") return order < 0;
  if (op == u">") return order > 0;
  if (op == u"<=") return order <= 0;
  return order >= 0;
}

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

// SQL's three-valued logic: nullopt is unknown.
std::optional<bool> ConstantTruth(const Expr& e, const ExecutionContext& context) {
  if (StackNearlyExhausted()) throw errors::StackLimit();
  switch (e.kind) {
    case Expr::Kind::And:
    case Expr::Kind::Or: {
      // AND is false once any operand is, OR true; otherwise unknown if any is.
      const bool decisive = e.kind == Expr::Kind::Or;
      bool unknown = false;
      for (const Expr& operand : e.args) {
        std::optional<bool> truth = ConstantTruth(operand, context);
        if (truth == decisive) return decisive;
        if (!truth) unknown = true;
      }
      if (unknown) return std::nullopt;
      return !decisive;
    }
    case Expr::Kind::Not: {
      std::optional<bool> a = ConstantTruth(e.args[0], context);
      if (!a) return std::nullopt;
      return !*a;
    }
    case Expr::Kind::Compare: {
      TypedValue a = EvaluateConstant(e.args[0], context);
      TypedValue b = EvaluateConstant(e.args[1], context);
      // Constants compare under the collation of the current database.
      std::optional<int> order =
          CompareConstants(a.value, Convert(b.value, b.type, a.type, context.session.options.dateOrder),
                           context.session.Current().collation.rule);
      if (!order) return std::nullopt;
      return Holds(*order, e.op);
    }
    case Expr::Kind::IsNull:
    case Expr::Kind::IsNotNull: {
      bool isNull = std::holds_alternative<std::monostate>(EvaluateConstant(e.args[0], context).value);
      return isNull == (e.kind == Expr::Kind::IsNull);
    }
    default:
      throw errors::NotACondition(e.kind == Expr::Kind::Column ? e.name : u"IF");
  }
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
      throw errors::CollationConflict(a.collation.name, b.collation.name, OperationName(e.op));
    return "(" + ColumnOperand(a) + " " + SqlOperator(e.op) + " " + ColumnOperand(b) + ")";
  }
  if (leftColumn || rightColumn) {
    const ColumnDef& column =
        scope.table.columns[static_cast<size_t>(ResolveColumn(leftColumn ? left : right, scope))];
    TypedValue constant = EvaluateConstant(leftColumn ? right : left, context);
    binds.push_back(Convert(constant.value, constant.type, column.type, context.session.options.dateOrder));
    std::string marker = IsText(column.type.type) ? "qm_text(?)" : "?";
    return leftColumn ? "(" + ColumnOperand(column) + " " + SqlOperator(e.op) + " " + marker + ")"
                      : "(" + marker + " " + SqlOperator(e.op) + " " + ColumnOperand(column) + ")";
  }
  return ConstantTruth(e, context).value_or(false) ? "1" : "0";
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

}  // namespace

bool ConstantConditionHolds(const Expr& condition, const ExecutionContext& context) {
  return ConstantTruth(condition, context).value_or(false);
}

std::string TranslateCondition(const Expr& e, const TableScope& scope, const ExecutionContext& context,
                               std::vector<Value>& binds) {
  if (StackNearlyExhausted()) throw errors::StackLimit();
  switch (e.kind) {
    case Expr::Kind::And:
    case Expr::Kind::Or:
      return TranslateChain(e, 0, e.args.size(), scope, context, binds);
    case Expr::Kind::Not:
      return "(NOT " + TranslateCondition(e.args[0], scope, context, binds) + ")";
    case Expr::Kind::Compare:
      return Compare(e, scope, context, binds);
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
      throw errors::NotACondition(e.kind == Expr::Kind::Column ? e.name : u"WHERE");
  }
}

}  // namespace quillmoor::server
