#include "server/engine/ScalarErrors.h"

#include <string>

#include "server/common/Text.h"

namespace quillmoor::server::errors {

namespace {

SqlError Statement(int32_t number, std::u16string text) {
  return SqlError(Make(number, 16, 1, std::move(text)), ErrorScope::Statement);
}

SqlError Compile(int32_t number, std::u16string text) {
  return SqlError(Make(number, 16, 1, std::move(text)), ErrorScope::Batch);
}

std::u16string Number(int64_t n) { return Widen(std::to_string(n)); }

}  // namespace

SqlError DivideByZero() { return Statement(8134, u"Divide by zero error encountered."); }

SqlError InvalidOperand(std::u16string_view type, std::u16string_view operation) {
  return Compile(8117, Format(u"Operand data type %s is invalid for %s operator.", {type, operation}));
}

SqlError ArgumentCount(std::u16string_view function, int minimum, int maximum) {
  if (minimum == maximum) return FunctionRequiresArguments(function, minimum);
  return SqlError(Make(189, 15, 1,
                       Format(u"The %s function requires %s to %s arguments.",
                              {function, Number(minimum), Number(maximum)})),
                  ErrorScope::Batch);
}

SqlError InvalidArgumentType(std::u16string_view type, int position, std::u16string_view function) {
  return Compile(8116, Format(u"Argument data type %s is invalid for argument %s of %s function.",
                              {type, Number(position), function}));
}

SqlError InvalidLengthArgument(std::u16string_view function) {
  if (EqualsIgnoreCase(function, u"right"))
    return Statement(536, u"Invalid length parameter passed to the RIGHT function.");
  return Statement(537, u"Invalid length parameter passed to the LEFT or SUBSTRING function.");
}

SqlError CoalesceAllNull() {
  return Compile(4127, u"At least one of the arguments to COALESCE must be an expression that is not the NULL constant.");
}

SqlError InvalidEscape(std::u16string_view escape) {
  return Statement(506, Format(u"The invalid escape character \"%s\" was specified in a LIKE predicate.", {escape}));
}

SqlError InvalidStyle(int64_t style, std::u16string_view from) {
  return Statement(281, Format(u"%s is not a valid style number when converting from %s to a character string.",
                               {Number(style), from}));
}

SqlError ExplicitConversionNotAllowed(std::u16string_view from, std::u16string_view to) {
  return Compile(529, Format(u"Explicit conversion from data type %s to %s is not allowed.", {from, to}));
}

SqlError VariableRedeclared(std::u16string_view name) {
  return Compile(134, Format(u"The variable name '%s' has already been declared. Variable names must be unique "
                             u"within a query batch or stored procedure.",
                             {name}));
}

SqlError AssignmentWithRetrieval() {
  return Compile(141, u"A SELECT statement that assigns a value to a variable must not be combined with "
                      u"data-retrieval operations.");
}

SqlError AggregateInWhere() {
  return Compile(147, u"An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a "
                      u"HAVING clause or a select list, and the column being aggregated is an outer reference.");
}

SqlError AggregateInsideAggregate() {
  return Compile(130, u"Cannot perform an aggregate function on an expression containing an aggregate or a subquery.");
}

}  // namespace quillmoor::server::errors
