// 32 clients at once, ODBC threads and python3-tds processes, each adding 500
// rows to one table: afterwards every row is there once, with its own Id and
// its texts exact to the UTF-16 code unit.
#include <gtest/gtest.h>

#include "tests/reliability/InsertLoad.h"
#include "tests/reliability/RowCheck.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

using test::OdbcClient;

namespace {

TEST(Load, ConcurrentClientsStoreEveryRowExactlyOnce) {
  test::TemporaryDirectory work("quillmoor-reliability");
  test::TestServer server;
  OdbcClient(server.OdbcConnectionString()).Execute(CreateDatabaseSql(u"LoadDb", work.Path() / "LoadDb.mdf"));
  OdbcClient table(server.OdbcConnectionString("LoadDb"));
  table.Execute(CreateLoadTableSql(u"Rows"));
  Endpoint endpoint(work.Path() / "endpoint", "LoadDb");
  endpoint.Follow(server);

  const LoadPlan plan{.odbcClients = 24, .pythonClients = 8, .rowsPerClient = 500, .table = u"Rows"};
  const LoadResult load = RunLoad(plan, endpoint);

  EXPECT_EQ(load.failures, std::vector<std::string>{});
  const auto rows = ReadLoadTable(table, u"Rows");
  EXPECT_EQ(rows.size(), size_t(plan.rowsPerClient * (plan.odbcClients + plan.pythonClients)));
  EXPECT_EQ(CheckLoadTable(rows, load), std::vector<std::string>{});
  RecordProperty("rows", static_cast<int>(rows.size()));
}

}  // namespace
}  // namespace quillmoor::reliability
