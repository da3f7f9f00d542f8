// quillmoor-server: a local SQL Server stand-in that speaks TDS on loopback
// and keeps its databases in SQLite files under --data-dir.
#include <stdexcept>

#include "server/engine/Engine.h"
#include "server/tds/ServerMain.h"

int main(int argc, char** argv) {
  return quillmoor::tds::RunServer(argc, argv, [](const std::filesystem::path& dataDirectory) {
#ifdef QUILLMOOR_WITHOUT_ENGINE
    (void)dataDirectory;
    throw std::runtime_error("this build has no SQL engine (server/engine is not built yet)");
    return std::unique_ptr<quillmoor::server::Engine>();
#else
    return quillmoor::server::Engine::Open(dataDirectory);
#endif
  });
}
