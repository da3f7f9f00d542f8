// Running batches and procedure calls statement by statement.
#pragma once

#include <string_view>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/common/Errors.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// Parses, checks (BatchCheck.h) and runs a batch. A syntax or compile error
// runs nothing; a statement error is
// reported and, depending on its scope (and XACT_ABORT), the batch goes on
// or stops. Returns false when any statement failed.
bool RunBatch(SessionState& session, std::u16string_view sql, const std::vector<Parameter>& parameters,
              ResultSink& sink);

// Thrown out of a nested batch once an error that ends the whole call chain
// was reported there: the levels above run nothing more and report nothing
// again. Not a std::exception, so that no catch-all reports it once more.
struct CallChainAborted {};

// Reports one error as SQL Server does: the error, any follow-up message,
// and the failed statement's end.
void ReportError(const SqlError& error, int32_t line, ResultSink& sink);

}  // namespace quillmoor::server
