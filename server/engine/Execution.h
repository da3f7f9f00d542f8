// What every statement executor receives, and what it hands back.
#pragma once

#include <cstdint>
#include <vector>

#include "server/engine/Engine.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

struct ExecutionContext {
  SessionState& session;
  ResultSink& sink;
  const std::vector<Parameter>& parameters;  // the @names of this batch
};

struct StatementOutcome {
  int64_t rowCount = -1;  // -1: the statement has no count to report
};

}  // namespace quillmoor::server
