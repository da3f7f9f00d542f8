// Arithmetic and comparison over the number types (integers, DECIMAL and
// NUMERIC, MONEY and SMALLMONEY, FLOAT and REAL) with SQL Server's result
// types: the precision and scale of an exact result follow its rules for
// each operator, capped at 38 digits.
#pragma once

#include <string>

#include "server/engine/Convert.h"

namespace quillmoor::server {

// The precision and scale an operand brings to exact arithmetic: INT is
// DECIMAL(10,0), MONEY DECIMAL(19,4), ...
struct ExactShape {
  int precision = 1;
  int scale = 0;
};
ExactShape ShapeOf(const TypeDecl& type);

// A DECIMAL of the shape, its precision capped at 38 with SQL Server's rule
// for the scale it gives up (keeping at least 6 digits when it must).
TypeDecl ExactType(SqlType type, ExactShape shape);

// The result type of op over two numbers whose higher type is higher.
TypeDecl NumericResultType(const std::u16string& op, const TypeDecl& a, const TypeDecl& b, const TypeDecl& higher);

// op over two numbers (neither NULL) in the result type: 8115 when the
// result does not fit, 8134 for a zero divisor.
Value NumericResult(const std::u16string& op, const TypedValue& a, const TypedValue& b, const TypeDecl& result);

// The order of two numbers of any number types.
int CompareNumbers(const Value& a, const Value& b);

// A number as an exact one (integers at scale 0) or as a double.
Decimal AsDecimal(const Value& value);
double AsDouble(const Value& value);

}  // namespace quillmoor::server
