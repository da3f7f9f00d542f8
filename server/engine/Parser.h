// The T-SQL parser: batch text in, statements or SQL Server's syntax error out.
//
// ParseBatch is pure (no I/O, no global state) and total: any input, however
// malformed, gives either statements or a Message, in time linear in its
// length and with bounded recursion, so it can be fuzzed directly.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "server/engine/Ast.h"
#include "server/common/Message.h"

namespace quillmoor::server {

struct ParseOptions {
  bool quotedIdentifier = true;  // SET QUOTED_IDENTIFIER in force when the batch starts
  bool operator==(const ParseOptions&) const = default;
};

struct ParseResult {
  std::vector<Statement> statements;
  std::optional<Message> error;  // set: nothing of the batch may run
};

ParseResult ParseBatch(std::u16string_view sql, const ParseOptions& options = {});

struct ParameterListResult {
  std::vector<ParameterDefinition> parameters;
  std::optional<Message> error;
};

// A column default as the catalogue keeps its text, "((1))" or
// "(getdate())". Throws SqlError when the text is no such expression.
Expr ParseStoredDefault(std::u16string_view text);

// The definition list of sp_executesql and sp_prepare:
// "@P1 NVARCHAR(17), @P2 DATETIME2 [OUTPUT]". Total like ParseBatch.
ParameterListResult ParseParameterDefinitions(std::u16string_view text);

}  // namespace quillmoor::server
