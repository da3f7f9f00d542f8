// RPC calls go to the engine's procedures (sp_executesql, sp_prepare,
// sp_execute, sp_prepexec, sp_unprepare and any other) with their typed
// arguments; a call by id is first given its procedure's name.
#pragma once

#include <string>

#include "server/common/SessionSource.h"
#include "server/tds/Requests.h"

namespace quillmoor::tds {

// Runs one call; its results, return status and output values go to sink. A
// parameter of a type the engine lacks fails the call with error 8009, a
// value its type cannot hold with 8023 or 8016.
void RunProcedureCall(const RpcCall& call, server::Session& session, server::ResultSink& sink);

// The procedure a call names: its name as sent, or for a call by id the
// name of that id (ProcId::Sp_ExecuteSql is sp_executesql).
std::u16string ProcedureName(const RpcCall& call);

}  // namespace quillmoor::tds
