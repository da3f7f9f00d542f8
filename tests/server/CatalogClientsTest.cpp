// The catalogue through clients we did not write, with their defaults:
// pyodbc's catalogue functions and its parameter types (which it takes from
// SQLGetTypeInfo), and unixODBC's isql listing tables and columns.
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
      "procedures: sys|sp_pkeys;1",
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

}  // namespace
