// quillmoor-server's front over the echo engine, for protocol tests that do
// not depend on the SQL engine.
#include "server/tds/ServerMain.h"
#include "tests/server/EchoEngine.h"

int main(int argc, char** argv) {
  return quillmoor::tds::RunServer(argc, argv, [](const std::filesystem::path&) { return quillmoor::test::MakeEchoEngine(); });
}
