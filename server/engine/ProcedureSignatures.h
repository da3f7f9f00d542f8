// The formal parameters of the server's system procedures, as SQL Server
// declares them: a call's arguments are matched against them, and
// sp_sproc_columns (ODBC's SQLProcedureColumns) describes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/common/Values.h"
#include "server/engine/ProcedureArguments.h"

namespace quillmoor::server {

struct FormalParameter {
  std::u16string_view name;  // without '@'
  TypeDecl type;
  bool output = false;
};

struct ProcedureSignature {
  std::u16string_view name;
  std::vector<FormalParameter> parameters;
};

// Every system procedure the server has, sorted by name.
const std::vector<ProcedureSignature>& SystemProcedures();

// The procedure of that name (without regard to case), or nullptr.
const ProcedureSignature* FindSystemProcedure(std::u16string_view name);

// The call's arguments matched to the procedure's formals (8144, 8145 as
// Split gives them); values past the formals are kept when takesValues.
Arguments SplitArguments(const ProcedureSignature& procedure, const std::vector<Parameter>& arguments,
                         bool takesValues = false);

}  // namespace quillmoor::server
