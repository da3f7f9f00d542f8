// The system procedures: sp_executesql and the sp_prepare family here, the
// catalogue and server procedures through RunCatalogProcedure.
#pragma once

#include <string_view>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// Runs the procedure (name may be qualified: sys.sp_executesql). Errors of
// the statements it runs are reported to the sink as they happen; its own
// (2812 unknown procedure, 8178 missing parameter, ...) are thrown as
// SqlError. OUTPUT values go to the sink after the return status, which is
// returned and not sent.
int32_t RunProcedure(SessionState& session, std::u16string_view name, const std::vector<Parameter>& arguments,
                     ResultSink& sink, std::vector<Parameter>& outputs);

// Runs a text one nesting level down (sp_executesql, a prepared statement,
// EXEC of a text): a USE or SET inside it lasts until it ends, as SQL Server
// scopes them, and the client is told of the way back. False when a
// statement of it failed.
bool RunScoped(SessionState& session, const std::u16string& statement, const std::vector<Parameter>& parameters,
               ResultSink& sink);

}  // namespace quillmoor::server
