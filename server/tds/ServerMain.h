// The quillmoor-server program: command line, data directory, listener,
// signals, clean exit.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "server/common/SessionSource.h"

namespace quillmoor::tds {

using EngineOpener = std::function<std::unique_ptr<server::SessionSource>(const std::filesystem::path& dataDirectory)>;

// quillmoor-server --data-dir DIR [--listen HOST:PORT] [--tls-cert FILE
// --tls-key FILE]: clients that ask for encryption get the given certificate,
// or the server's own from the data directory. Prints "listening on
// HOST:PORT" once clients can connect, serves until SIGTERM or SIGINT, and
// returns the exit status (non-zero, with a one-line message, when it cannot
// start).
int RunServer(int argc, char** argv, const EngineOpener& openEngine);

}  // namespace quillmoor::tds
