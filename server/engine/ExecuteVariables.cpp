// DECLARE, SET @v, SELECT @v = and PRINT.
#include "server/engine/BoundFrom.h"
#include "server/engine/CatalogViews.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/RowScan.h"
#include "server/engine/Scalar.h"
#include "server/common/Text.h"
#include "server/engine/Variables.h"

namespace quillmoor::server {

namespace {

Parameter* Lookup(std::vector<Parameter>& names, std::u16string_view name) {
  for (Parameter& p : names) {
    std::u16string_view own = p.name;
    if (!own.empty() && own.front() == u'@') own.remove_prefix(1);
    if (EqualsIgnoreCase(own, name)) return &p;
  }
  return nullptr;
}

}  // namespace

void DeclareVariable(ExecutionContext& context, std::u16string_view name, const TypeDecl& type) {
  if (Lookup(context.parameters, name)) throw SqlError(Msg::VariableRedeclared, u"@" + std::u16string(name));
  Parameter variable;
  variable.name = std::u16string(name);
  variable.type = type;
  context.parameters.push_back(std::move(variable));
}

Parameter& FindVariable(ExecutionContext& context, std::u16string_view name, int32_t line) {
  Parameter* found = Lookup(context.parameters, name);
  if (!found) throw SqlError(Msg::MustDeclareVariable, u"@" + std::u16string(name)).AtLine(line);
  return *found;
}

void AssignVariable(ExecutionContext& context, Parameter& variable, const TypedValue& value) {
  Value converted = Convert(value.value, value.type, variable.type, context.session.options.dateOrder);
  if (IsText(variable.type.type) && variable.type.length > 0)
    converted = TruncateText(converted, static_cast<size_t>(variable.type.length));
  variable.value = std::move(converted);
}

StatementOutcome ExecuteDeclare(ExecutionContext& context, const DeclareStatement& s) {
  for (const VariableDeclaration& declaration : s.variables) {
    // The initial value is computed before the name exists: DECLARE @a INT = @a is 137.
    std::optional<TypedValue> initial;
    if (declaration.initial) initial = Evaluate(*declaration.initial, context, nullptr);
    DeclareVariable(context, declaration.name, declaration.type);
    if (initial) AssignVariable(context, context.parameters.back(), *initial);
  }
  return {};
}

StatementOutcome ExecuteSetVariable(ExecutionContext& context, const SetVariableStatement& s) {
  TypedValue value = Evaluate(s.value, context, nullptr);
  AssignVariable(context, FindVariable(context, s.name, 1), value);
  return {};
}

StatementOutcome ExecuteSelectAssignment(ExecutionContext& context, const SelectStatement& s) {
  for (const SelectItem& item : s.items)
    if (!item.assignTo) throw SqlError(Msg::AssignmentWithRetrieval);
  auto assign = [&](const RowContext* row) {
    for (const SelectItem& item : s.items)
      AssignVariable(context, FindVariable(context, *item.assignTo, 1), Evaluate(item.expr, context, row));
  };
  if (!s.from) {
    if (s.where && !ConstantConditionHolds(*s.where, context)) return StatementOutcome{0};
    assign(nullptr);
    return StatementOutcome{1};
  }
  std::unique_ptr<BoundFrom> from = BindFrom(context, s);
  int64_t rows = ScanRows(context, from->resolved, from->Scope(), from->where, from->binds, [&](int64_t, const RowContext& row) {
    assign(&row);
    return true;
  });
  return StatementOutcome{rows};
}

// An informational message of number 0 and severity 0, as SQL Server sends
// PRINT; a NULL prints an empty line.
StatementOutcome ExecutePrint(ExecutionContext& context, const PrintStatement& s, int32_t line) {
  TypedValue value = Evaluate(s.value, context, nullptr);
  std::u16string text;
  if (!std::holds_alternative<std::monostate>(value.value))
    text = DisplayText(ConvertExplicitly(value, TypeDecl{SqlType::NVarChar, 4000, 0}, -1, context.session.options.dateOrder));
  Message message = MakeMessage(Msg::Print, text);
  message.line = line;
  context.sink.Info(message);
  return {};
}

}  // namespace quillmoor::server
