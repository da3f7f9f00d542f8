// A stand-in engine for protocol tests: it answers every batch with the
// batch text and its parameters as one row, so a test can see exactly what
// crossed the wire in both directions, and has a few commands for errors,
// large row sets, browse information and cancels:
//
//   RAISE n        error n (severity 16) naming the batch
//   ROWS n         n rows of (Id INT key, Name NVARCHAR(40)) from table People
//   WAIT           runs until cancelled (at most 20 seconds)
//   SLEEP ms       runs ms milliseconds whatever happens, then gives one row
//   USE name       changes the database
//   SET NO_BROWSETABLE ON|OFF   browse information for later row sets
//
// sp_executesql, sp_prepare, sp_prepexec, sp_execute and sp_unprepare echo
// their statement and values the same way; other procedures do not exist.
#pragma once

#include <memory>

#include "server/common/SessionSource.h"

namespace quillmoor::test {

std::unique_ptr<server::SessionSource> MakeEchoEngine();

}  // namespace quillmoor::test
