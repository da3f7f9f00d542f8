// What every statement executor receives, and what it hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

struct ExecutionContext {
  SessionState& session;
  ResultSink& sink;
  // The @names of this batch: its parameters, then the variables its
  // DECLARE statements add.
  std::vector<Parameter>& parameters;
};

// SQL Server's limit on the columns of a row set (1056 beyond), well inside
// the 16-bit column count of the wire.
inline constexpr size_t kMaxSelectColumns = 4096;

struct StatementOutcome {
  int64_t rowCount = -1;  // -1: the statement has no count to report
  // A BEGIN ... END block: its statements reported themselves (their DONE
  // tokens and errors), so the block itself reports nothing; failed when one of them did.
  bool reported = false;
  bool failed = false;
};

}  // namespace quillmoor::server
