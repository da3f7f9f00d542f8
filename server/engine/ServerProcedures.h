// The server procedures that tools list the server with: sp_server_info,
// sp_databases, sp_helpdb, sp_who and sp_who2. Each takes its arguments
// already matched to its formals (nullptr: not given).
#pragma once

#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

int32_t ServerInfo(SessionState& session, const Parameter* attribute, ResultSink& sink);
int32_t ListDatabases(SessionState& session, ResultSink& sink);
int32_t HelpDatabase(SessionState& session, const Parameter* database, ResultSink& sink);
int32_t Who(SessionState& session, const Parameter* login, ResultSink& sink);
int32_t WhoInDetail(SessionState& session, const Parameter* login, ResultSink& sink);

// The operating-system user the server runs as: the owner of every database,
// since only that user's processes may log in.
std::u16string ServerOwner();

}  // namespace quillmoor::server
