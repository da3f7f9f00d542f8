// The SQL engine of quillmoor-server: T-SQL batches in, results out.
//
// The engine knows nothing of the wire. A front (the TDS listener) opens a
// Session per client connection, hands it batch texts and procedure calls with
// typed parameters, and receives every result through a ResultSink as it is
// produced, so that large row sets stream instead of piling up in memory.
// Only the server's main opens it; fronts see it as a SessionSource.
#pragma once

#include <filesystem>
#include <memory>

#include "server/common/LogFunction.h"
#include "server/common/SessionSource.h"

namespace quillmoor::server {

class Engine : public SessionSource {
 public:
  // Opens (or creates) the catalogue in dataDirectory, bringing files of
  // earlier versions up to date; throws std::runtime_error with a one-line
  // reason when it cannot.
  static std::unique_ptr<Engine> Open(const std::filesystem::path& dataDirectory, const LogFunction& log = {});
};

}  // namespace quillmoor::server
