// freebcp against quillmoor-server: a few thousand rows of Unicode text in
// and out again, code unit for code unit, and a load that fails keeps
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/server/ChildProcess.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;

namespace {

ProcessResult Freebcp(const TestServer& server, const std::string& table, const std::string& direction,
                      const std::filesystem::path& file, const std::vector<std::string>& more = {}) {
  std::vector<std::string> arguments{"freebcp", table, direction, file.string(), "-c", "-t", "\t", "-S",
                                     server.Host() + ":" + std::to_string(server.Port()), "-U", "someone", "-P", ""};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return RunProcess(arguments, "", {"TDSVER=7.4"}, std::chrono::seconds(60));
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Row i of the load, as freebcp's character format has it: the identity the
// server will give it, a text of Cyrillic, Chinese and a character beyond the
// BMP (empty, that is NULL, every 500th row), a DATETIME of a millisecond
// value DATETIME keeps.
std::string Line(int i) {
  static const char* const kMillis[] = {"000", "003", "007", "010", "497", "997"};
  char line[160];
  std::snprintf(line, sizeof line, "%d\t%s\t2026-12-%02d %02d:%02d:%02d.%s\n", i,
                i % 500 == 0 ? "" : ("Строка " + std::to_string(i) + " 汉字 \xF0\x9D\x84\x9E").c_str(), 1 + i % 28,
                i % 24, i % 60, (i * 7) % 60, kMillis[i % 6]);
  return line;
}

// A server with the database Bulk, a client on it and a folder for the files.
class BulkCopy : public ::testing::Test {
 protected:
  void SetUp() override { client.Execute(u"CREATE DATABASE Bulk"); }

  TestServer server;
  OdbcClient client{server.OdbcConnectionString()};
  TemporaryDirectory files{"quillmoor-bcp"};
};

}  // namespace

TEST_F(BulkCopy, FreebcpInAndOutOfThreeThousandUnicodeRows) {
  client.Execute(u"USE Bulk; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(40), Stamp DATETIME, "
                 u"PRIMARY KEY (Id))");
  std::string rows;
  for (int i = 1; i <= 3000; ++i) rows += Line(i);
  std::ofstream(files.Path() / "in.txt", std::ios::binary) << rows;

  const ProcessResult in = Freebcp(server, "Bulk.dbo.T", "in", files.Path() / "in.txt");
  EXPECT_NE(in.output.find("3000 rows copied."), std::string::npos) << in.output;
  const OdbcResult some = client.Execute(u"SELECT Id, Name, Stamp FROM Bulk.dbo.T WHERE Id = 1 OR Id = 500");
  ASSERT_EQ(some.rows.size(), 2u);
  EXPECT_EQ(some.rows[0][1], std::u16string(u"Строка 1 汉字 \U0001D11E"));
  EXPECT_EQ(some.rows[0][2].value_or(u"").substr(0, 23), u"2026-12-02 01:01:07.003");
  EXPECT_FALSE(some.rows[1][1].has_value());

  const ProcessResult out = Freebcp(server, "Bulk.dbo.T", "out", files.Path() / "out.txt");
  EXPECT_NE(out.output.find("3000 rows copied."), std::string::npos) << out.output;
  EXPECT_TRUE(ReadAll(files.Path() / "out.txt") == rows) << "what came out differs from what went in";
}

// A row the table refuses (NULL in a NOT NULL column) fails the whole load
// with SQL Server's 515 and keeps none of its rows (freebcp reports the rows
// it sent all the same); a table that does not exist is refused before any
// row is sent, as is an ORDER hint naming a column the table lacks; a good
// load afterwards keeps its rows.
TEST_F(BulkCopy, AFailedLoadKeepsNothing) {
  client.Execute(u"USE Bulk; CREATE TABLE U (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(10) NOT NULL, "
                 u"PRIMARY KEY (Id))");
  std::ofstream(files.Path() / "in.txt", std::ios::binary) << "1\ta\n2\t\n3\tc\n";
  Freebcp(server, "Bulk.dbo.U", "in", files.Path() / "in.txt");
  EXPECT_EQ(client.Execute(u"SELECT COUNT(*) FROM Bulk.dbo.U").rows.at(0).at(0), std::u16string(u"0"));
  const ProcessResult missing = Freebcp(server, "Bulk.dbo.Missing", "in", files.Path() / "in.txt");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.output.find("non-existent Server table"), std::string::npos) << missing.output;
  try {
    client.Execute(u"INSERT BULK Bulk.dbo.U ([Name] NVARCHAR(10)) WITH (ORDER ([Name] ASC, Nope DESC))");
    ADD_FAILURE() << "an ORDER hint naming no column of the table was taken";
  } catch (const OdbcError& e) {
    EXPECT_EQ(e.nativeError, 207) << e.what();
  }
  std::ofstream(files.Path() / "good.txt", std::ios::binary) << "1\ta\n2\tb\n";
  const ProcessResult good = Freebcp(server, "Bulk.dbo.U", "in", files.Path() / "good.txt");
  EXPECT_NE(good.output.find("2 rows copied."), std::string::npos) << good.output;
  EXPECT_EQ(client.Execute(u"SELECT COUNT(*) FROM Bulk.dbo.U").rows.at(0).at(0), std::u16string(u"2"));
}

// An empty field (NULL) takes the column's default, as bcp loads do; with the
// KEEP_NULLS hint it stays NULL. A column without a default keeps its NULL.
TEST_F(BulkCopy, NullsTakeTheDefaultUnlessKept) {
  client.Execute(u"USE Bulk; CREATE TABLE D (Id INT NOT NULL, Name NVARCHAR(10) DEFAULT N'none', "
                 u"Note NVARCHAR(10))");
  std::ofstream(files.Path() / "in.txt", std::ios::binary) << "1\t\t\n2\tb\tx\n";
  const ProcessResult plain = Freebcp(server, "Bulk.dbo.D", "in", files.Path() / "in.txt");
  EXPECT_NE(plain.output.find("2 rows copied."), std::string::npos) << plain.output;
  client.Execute(u"UPDATE Bulk.dbo.D SET Id = Id + 10");
  const ProcessResult kept = Freebcp(server, "Bulk.dbo.D", "in", files.Path() / "in.txt", {"-h", "KEEP_NULLS"});
  EXPECT_NE(kept.output.find("2 rows copied."), std::string::npos) << kept.output;
  const OdbcResult rows = client.Execute(u"SELECT Id, Name, Note FROM Bulk.dbo.D ORDER BY Id");
  ASSERT_EQ(rows.rows.size(), 4u);
  const std::vector<std::vector<std::optional<std::u16string>>> expected{
      {u"1", std::nullopt, std::nullopt}, {u"2", u"b", u"x"}, {u"11", u"none", std::nullopt}, {u"12", u"b", u"x"}};
  EXPECT_EQ(rows.rows, expected);
}
