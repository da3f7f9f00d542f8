// The variables of a batch: DECLARE adds them to the batch's @names, SET and
// SELECT @v = give them values in their declared type.
#pragma once

#include <string_view>

#include "server/engine/Execution.h"

namespace quillmoor::server {

// Adds @name of type, NULL; 134 when the batch has that name already.
void DeclareVariable(ExecutionContext& context, std::u16string_view name, const TypeDecl& type);

// The @name of this batch; 137 when there is none.
Parameter& FindVariable(ExecutionContext& context, std::u16string_view name, int32_t line);

// Gives the variable a value, converted to its type (texts cut to its length).
void AssignVariable(ExecutionContext& context, Parameter& variable, const TypedValue& value);

}  // namespace quillmoor::server
