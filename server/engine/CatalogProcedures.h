// The catalogue procedures that ODBC drivers and browsing tools call
// (SQLTables is sp_tables, SQLColumns sp_columns, SQLGetTypeInfo
// sp_datatype_info, ...) and the server procedures they list databases and
// sessions with, with the result sets and parameters SQL Server gives them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// Runs the procedure when name is one of them, in the database its name
// gives (MyDb..sp_tables) or else the current one; nullopt when it is none.
// Throws SqlError for bad arguments. Every argument is a value compared with
// names: none ever becomes part of the SQL run against storage.
std::optional<int32_t> RunCatalogProcedure(SessionState& session, std::u16string_view name,
                                           const std::vector<Parameter>& arguments, ResultSink& sink);

// The names of every system procedure the server has, for sp_stored_procedures.
std::vector<std::u16string> CatalogProcedureNames();

}  // namespace quillmoor::server
