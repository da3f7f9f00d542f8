// The built-in scalar functions, one row each: name, how many arguments and
// of what type, the result type those arguments give, and the evaluator.
#pragma once

#include <string_view>
#include <vector>

#include "server/engine/Collation.h"
#include "server/engine/Convert.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// What an evaluator is given: the evaluated arguments, the result type the
// function's rule gave them, and the collation its texts compare under.
struct FunctionCall {
  const ExecutionContext& context;
  const std::vector<TypedValue>& arguments;
  TypeDecl result;
  CollationRule collation;
  std::u16string_view written;  // the name as typed, for messages
};

struct ScalarFunction {
  std::u16string_view name;  // folded to lower case
  int minArguments;
  int maxArguments;
  // Refuses arguments of a type the function cannot take (8116).
  void (*checkArguments)(const std::vector<TypedValue>& arguments, std::u16string_view written);
  // The result type; may depend on the arguments' types, never their values.
  TypeDecl (*resultType)(const std::vector<TypedValue>& arguments);
  // When set, a NULL argument gives NULL without calling evaluate.
  bool nullGivesNull;
  // The value, in call.result's type unless the function's answer has a
  // type of its own (SERVERPROPERTY's properties).
  TypedValue (*evaluate)(const FunctionCall& call);
};

// The function of that (folded) name, or nullptr: this file's rows, and
// those of the functions a server answers about itself (SystemFunctions.h).
const ScalarFunction* FindScalarFunction(std::u16string_view folded);

}  // namespace quillmoor::server
