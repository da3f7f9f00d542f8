// The errors of scalar expressions, variables and PRINT, with SQL Server's
// numbers and texts.
#pragma once

#include "server/common/Errors.h"

namespace quillmoor::server::errors {

SqlError DivideByZero();                                                      // 8134
SqlError InvalidOperand(std::u16string_view type, std::u16string_view operation);  // 8117
SqlError ArgumentCount(std::u16string_view function, int minimum, int maximum);  // 174, 189
SqlError InvalidArgumentType(std::u16string_view type, int position, std::u16string_view function);  // 8116
SqlError InvalidLengthArgument(std::u16string_view function);                // 536, 537
SqlError CoalesceAllNull();                                                   // 4127
SqlError InvalidEscape(std::u16string_view escape);                           // 506
SqlError InvalidStyle(int64_t style, std::u16string_view from);                // 281
SqlError ExplicitConversionNotAllowed(std::u16string_view from, std::u16string_view to);  // 529
SqlError VariableRedeclared(std::u16string_view name);                        // 134
SqlError AssignmentWithRetrieval();                                           // 141
SqlError AggregateInWhere();                                                  // 147
SqlError AggregateInsideAggregate();                                          // 130


}  // namespace quillmoor::server::errors
