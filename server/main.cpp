// quillmoor-server: a local SQL Server stand-in that speaks TDS on loopback
// and keeps its databases in SQLite files under --data-dir.
#include "server/engine/Engine.h"
#include "server/tds/Log.h"
#include "server/tds/ServerMain.h"

int main(int argc, char** argv) {
  return quillmoor::tds::RunServer(argc, argv, [](const std::filesystem::path& dataDirectory) {
    return quillmoor::server::Engine::Open(dataDirectory, quillmoor::tds::LogLine);
  });
}
