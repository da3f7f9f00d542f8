// The catalogue through clients we did not write, with their defaults:
// pyodbc's catalogue functions and its parameter types (which it takes from
// SQLGetTypeInfo), and unixODBC's isql listing tables and columns and
// changing databases.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/server/ChildProcess.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;

namespace {

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// isql pads every cell to its column's width; runs of blanks become one.
std::string Squeezed(const std::string& line) {
  std::string out;
  for (char c : line)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

TEST(CatalogClients, PyodbcBrowsesTheCatalogueAndKeepsFractionsAndLongTexts) {
  TestServer server;
  const auto result = RunProcess({"/usr/bin/python3", QUILLMOOR_CATALOG_CLIENT_SCRIPT, server.OdbcConnectionString()},
                                 "", {}, std::chrono::seconds(60));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> expected = {
      "tables: Shop|dbo|Item|TABLE",
      "tables: Shop|dbo|Item_Note|TABLE",
      "catalogs: master",
      "catalogs: Shop",
      "every catalog: Shop|dbo|Item",
      "every catalog: Shop|dbo|Item_Note",
      "columns: Id|4|int identity|10|0",
      "columns: Name|-9|nvarchar|1073741823|1",
      "columns: Added|93|datetime2|27|1",
      "columns: Old|93|datetime|23|1",
      "primaryKeys: Item|Id|1",
      "statistics: Item|NULL|0|NULL|NULL",
      "statistics: Item|0|1|1|Id",
      "rowIdColumns: Id|4|int identity",
      "getTypeInfo: datetime2|93|27",
      "getTypeInfo: datetime|93|23",
      "getTypeInfo: smalldatetime|93|16",
      "procedures: sys|sp_pkeys;1",
      "procedureColumns: sp_pkeys;1|@RETURN_VALUE|5|int|0",
      "procedureColumns: sp_pkeys;1|@table_name|1|nvarchar|1",
      "procedureColumns: sp_pkeys;1|@table_owner|1|nvarchar|2",
      "procedureColumns: sp_pkeys;1|@table_qualifier|1|nvarchar|3",
      "tablePrivileges: Item_Note|dbo|dbo|DELETE|YES",
      "tablePrivileges: Item_Note|dbo|dbo|INSERT|YES",
      "tablePrivileges: Item_Note|dbo|dbo|REFERENCES|YES",
      "tablePrivileges: Item_Note|dbo|dbo|SELECT|YES",
      "tablePrivileges: Item_Note|dbo|dbo|UPDATE|YES",
      "columnPrivileges: Item|Name|INSERT",
      "columnPrivileges: Item|Name|REFERENCES",
      "columnPrivileges: Item|Name|SELECT",
      "columnPrivileges: Item|Name|UPDATE",
      "databases: master|1",
      "databases: Shop|5",
      "browse tables: dbo|Item|BASE TABLE",
      "browse tables: dbo|Item_Note|BASE TABLE",
      "browse columns: Item|Id|int|NULL|NO",
      "browse columns: Item|Name|nvarchar|-1|YES",
      "browse columns: Item|Added|datetime2|NULL|YES",
      "browse columns: Item|Old|datetime|NULL|YES",
      "browse keys: Item|Id|1",
      "Shop from master: Shop|Item",
      "Shop from master: Shop|Item_Note",
      // Without the type catalogue pyodbc sent 4,000 units and whole seconds.
      "text: 10000 True",
      "datetime2: 2026-12-23T14:05:06.123456",
      "datetime: 2026-12-23T14:05:06.123000",
      "column defaults: Qty|((1))",
      "column defaults: Label|(N'new')",
      "column defaults: Added|(sysdatetime())",
      "browse defaults: Qty|((1))",
      "browse defaults: Label|(N'new')",
      "browse defaults: Added|(sysdatetime())",
      "stock: 1|new|True",
      "stock: 5|new|True",
  };
  EXPECT_EQ(Lines(result.output), expected) << result.output;
}

TEST(CatalogClients, IsqlHelpListsTablesAndColumns) {
  TestServer server;
  const std::string connection = server.OdbcConnectionString();
  auto setup = RunProcess({"isql", "-b", "-k", connection},
                          "CREATE DATABASE Shop\nCREATE TABLE Shop.dbo.Item (Id INT IDENTITY(1,1) NOT NULL, "
                          "Name NVARCHAR(40), PRIMARY KEY (Id))\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.output;
  auto help = RunProcess({"isql", "-v", "-k", server.OdbcConnectionString("Shop")}, "help\nhelp Item\n");
  ASSERT_EQ(help.exitCode, 0) << help.output;
  std::vector<std::string> found;
  for (const std::string& line : Lines(help.output)) {
    std::string squeezed = Squeezed(line);
    if (squeezed.rfind("| Shop | dbo |", 0) == 0) found.push_back(squeezed);
  }
  const std::vector<std::string> expected = {
      "| Shop | dbo | Item | TABLE | |",
      "| Shop | dbo | Item | Id | 4 | int identity | 10 | 4 | 0 | 10 | 0 | | | 4 | | | 1 | NO | |",
      "| Shop | dbo | Item | Name | -9 | nvarchar | 40 | 80 | | | 1 | | | -9 | | 80 | 2 | YES | |",
  };
  EXPECT_EQ(found, expected) << help.output;
}

// isql prepares each line (sp_prepexec through FreeTDS) unless told -e: a
// USE inside a prepared statement lasts for that call only, as in
// sp_executesql, and the next line is back in master.
TEST(CatalogClients, IsqlUseLastsForItsCallWhenPreparedAndForTheSessionWhenRunDirectly) {
  TestServer server;
  auto setup = RunProcess({"isql", "-b", "-k", server.OdbcConnectionString()}, "CREATE DATABASE Shop\n");
  ASSERT_EQ(setup.exitCode, 0) << setup.output;
  for (const auto& [options, expected] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{{{"-v", "-k"}, "| master |"},
                                                                     {{"-v", "-k", "-e"}, "| Shop |"}}) {
    std::vector<std::string> command = {"isql"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(server.OdbcConnectionString());
    auto run = RunProcess(command, "USE Shop\nSELECT DB_NAME()\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Changed database context to 'Shop'."), std::string::npos) << run.output;
    std::vector<std::string> cells;
    for (const std::string& line : Lines(run.output))
      if (line.rfind("| ", 0) == 0 && line.find("Connected!") == std::string::npos) cells.push_back(Squeezed(line));
    ASSERT_FALSE(cells.empty()) << run.output;
    EXPECT_EQ(cells.back(), expected) << run.output;
  }
}

}  // namespace
