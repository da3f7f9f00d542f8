// The result sets of the catalogue and server procedures: their columns as
// SQL Server's documentation types them, and sending a finished set.
#pragma once

#include <string>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// A column of a procedure's result set. The engine has no SMALLINT or
// TINYINT, so columns SQL Server types so are INT: clients read the same numbers.
ColumnInfo ResultColumn(std::u16string name, SqlType type, int32_t length = 0, bool nullable = false);
// sysname: NVARCHAR(128).
ColumnInfo SysnameColumn(std::u16string name, bool nullable = false);

// A text for a VARCHAR column.
Value Ascii(std::u16string_view text);
Value OptionalInteger(const std::optional<int64_t>& value);
Value OptionalAscii(const char16_t* text);

// Sends the row set and its row count (none under NOCOUNT).
void SendRowSet(SessionState& session, ResultSink& sink, const std::vector<ColumnInfo>& columns,
                const std::vector<std::vector<Value>>& rows);

}  // namespace quillmoor::server
