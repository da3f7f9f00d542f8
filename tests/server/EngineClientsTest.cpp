// quillmoor-server with its SQL engine, through real clients: the program's
// four batches, texts that must survive code unit for code unit from one
// client to another, and the engine's errors as each client reports them.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <filesystem>

#include "steps/Statements.h"
#include "tests/server/ChildProcess.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;
namespace steps = quillmoor::steps;

namespace {

const char* const kVersions[] = {"7.1", "7.2", "7.3", "7.4"};
const std::u16string kFirstName =
    u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020\u0416\u0423\u0420\u041D\u0410\u041B\u042B";
const std::u16string kLastName = u"\u7A0E\u52A1\u4EE3\u7406";

// The command text as the data layer sends it: every line followed by CR LF,
// the markers :a, :b, :c replaced by the driver's marker.
std::u16string Batch(const QStringList& lines, const QString& marker = u"?"_qs) {
  QString text;
  for (const QString& line : lines) text += line + u"\r\n"_qs;
  for (const char* name : {":a", ":b", ":c"}) text.replace(QString::fromLatin1(name), marker);
  return text.toStdU16String();
}

struct Program {
  std::u16string createDatabase, createTable, addRecord, select;
};

Program DesignBatches(const QString& marker = u"?"_qs) {
  const QString db = u"MyDatabase"_qs, table = u"MyTable"_qs, first = u"FirstName"_qs, last = u"LastName"_qs;
  return {Batch(steps::CreateDatabaseLines(db, uR"(C:\MyDatabase.mdf)"_qs, 5)),
          Batch(steps::CreateTableLines(db, table, first, last)),
          Batch(steps::AddRecordLines(db, table, first, last), marker), Batch(steps::SelectTableLines(db, table))};
}

// Runs the program's first two batches: MyDatabase, and MyTable in it.
Program CreateTheProgramsTable(OdbcClient& client) {
  Program program = DesignBatches();
  client.Execute(program.createDatabase);
  client.Execute(program.createTable);
  return program;
}

const SQL_TIMESTAMP_STRUCT kStamp = OdbcTimestamp(2026, 12, 22, 1, 2, 3, 997);

// JSON text with every code unit outside printable ASCII escaped, so that
// unpaired surrogates travel too.
std::string Json(const std::u16string& s) {
  std::string out = "\"";
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

std::string JsonRows(const std::vector<std::vector<std::u16string>>& rows) {
  std::string out = "[";
  for (const auto& row : rows) {
    out += out.size() > 1 ? ",[" : "[";
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + Json(row[i]);
    out += "]";
  }
  return out + "]";
}

ProcessResult RunPython(const TestServer& server, const std::string& version, const std::string& stepsJson,
                        bool autocommit = true) {
  const std::string job = "{\"host\":\"" + server.Host() + "\",\"port\":" + std::to_string(server.Port()) +
                          ",\"tds\":\"" + version + "\",\"autocommit\":" + (autocommit ? "true" : "false") +
                          ",\"steps\":[" + stepsJson + "]}";
  return RunProcess({"/usr/bin/python3", QUILLMOOR_ENGINE_CLIENT_SCRIPT}, job);
}

std::vector<std::u16string> Row(const OdbcResult& result, size_t i) {
  std::vector<std::u16string> row;
  for (const auto& cell : result.rows.at(i)) row.push_back(cell.value_or(u"<NULL>"));
  return row;
}

}  // namespace

TEST(EngineThroughOdbc, TheProgramsFourBatchesAtEveryVersion) {
  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    TestServer server;
    OdbcClient client(server.OdbcConnectionString("master", version));
    const Program program = CreateTheProgramsTable(client);
    client.Execute(program.addRecord, {kFirstName, kLastName, kStamp});
    const OdbcResult result = client.Execute(program.select);
    ASSERT_EQ(result.rows.size(), 1u);
    const auto row = Row(result, 0);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], u"1");
    EXPECT_EQ(row[1], kFirstName);
    EXPECT_EQ(row[2], kLastName);
    EXPECT_EQ(row[3].substr(0, 23), u"2026-12-22 01:02:03.997") << ToUtf8(row[3]);
    EXPECT_EQ(result.columns.at(1).name, u"FirstName");
  }
}

// FreeTDS prepares with sp_prepexec and runs again with sp_execute, quoting
// the handle the first call returned.
TEST(EngineThroughOdbc, APreparedInsertRunsOncePerParameterSet) {
  TestServer server;
  OdbcClient client(server.OdbcConnectionString());
  const Program program = CreateTheProgramsTable(client);
  client.ExecutePreparedRepeatedly(program.addRecord,
                                   {{kFirstName, kLastName, kStamp}, {kLastName, kFirstName, kStamp}});
  const OdbcResult result = client.Execute(program.select);
  ASSERT_EQ(result.rows.size(), 2u);
  EXPECT_EQ(Row(result, 1)[0], u"2");
  EXPECT_EQ(Row(result, 1)[1], kLastName);
  EXPECT_EQ(Row(result, 1)[2], kFirstName);
}

TEST(EngineThroughOdbc, DatabasesOutliveARestartAndAKill) {
  TestServer server;
  OdbcClient(server.OdbcConnectionString()).Execute(u"CREATE DATABASE Kept");
  server.Restart();
  OdbcClient(server.OdbcConnectionString("Kept")).Execute(u"CREATE TABLE T (N INT)");
  server.Kill();
  server.Restart();
  EXPECT_TRUE(OdbcClient(server.OdbcConnectionString("Kept")).Execute(u"SELECT N FROM T").rows.empty());
}

// Clients before TDS 7.3 know no DATETIME2; they get its text, as from SQL Server.
TEST(EngineThroughOdbc, DateTime2ReachesOldAndNewClients) {
  TestServer server;
  OdbcClient(server.OdbcConnectionString()).Execute(
      u"CREATE TABLE Times (T DATETIME2(3)); INSERT INTO Times VALUES ('2026-12-22 01:02:03.456')");
  for (const char* version : kVersions) {
    OdbcClient client(server.OdbcConnectionString("master", version));
    const auto row = Row(client.Execute(u"SELECT T FROM Times"), 0);
    EXPECT_EQ(row.at(0).substr(0, 23), u"2026-12-22 01:02:03.456") << version << " " << ToUtf8(row[0]);
  }
}

TEST(EngineThroughOdbc, BrowseModeNamesTheBaseTable) {
  TestServer server;
  OdbcClient client(server.OdbcConnectionString());
  const Program program = CreateTheProgramsTable(client);
  client.Execute(u"SET NO_BROWSETABLE ON");
  const OdbcResult result = client.Execute(program.select);
  ASSERT_EQ(result.columns.size(), 4u);
  for (const auto& column : result.columns) {
    EXPECT_EQ(column.baseTable, u"MyTable") << ToUtf8(column.name);
    EXPECT_EQ(column.baseColumn, column.name);
  }
}

TEST(EngineThroughPythonTds, TheProgramsFourBatchesAtEveryVersion) {
  const Program program = DesignBatches(u"%s"_qs);
  const std::string stepsJson =
      "{\"sql\":" + Json(program.createDatabase) + "},{\"sql\":" + Json(program.createTable) + "},{\"sql\":" +
      Json(program.addRecord) + ",\"params\":[" + Json(kFirstName) + "," + Json(kLastName) +
      ",{\"datetime\":\"2026-12-22T01:02:03.997\"}]},{\"sql\":" + Json(program.select) + ",\"rows\":" +
      JsonRows({{u"1", kFirstName, kLastName, u"2026-12-22 01:02:03.997"}}) + "}";
  // Not 7.1: python3-tds declares its text parameters NTEXT there, a type the
  // engine does not have.
  for (const char* version : {"7.2", "7.3", "7.4"}) {
    TestServer server;
    const auto result = RunPython(server, version, stepsJson);
    EXPECT_EQ(result.exitCode, 0) << version << ": " << result.output;
  }
}

// python3-tds out of autocommit mode begins, commits and rolls back with
// transaction manager requests.
TEST(EngineThroughPythonTds, TransactionManagerRequestsCommitAndRollBack) {
  TestServer server;
  OdbcClient odbc(server.OdbcConnectionString());
  odbc.Execute(u"CREATE TABLE Counts (N INT)");
  const auto python = RunPython(server, "7.4",
                                "{\"sql\":\"INSERT INTO Counts VALUES (1)\"},{\"commit\":true},"
                                "{\"sql\":\"INSERT INTO Counts VALUES (2)\"},{\"rollback\":true},"
                                "{\"sql\":\"SELECT N FROM Counts\",\"rows\":[[\"1\"]]},{\"commit\":true}",
                                false);
  EXPECT_EQ(python.exitCode, 0) << python.output;
  EXPECT_EQ(odbc.Execute(u"SELECT N FROM Counts").rows.size(), 1u);
}

// SQL_Latin1_General_CP1_CI_AS through a client we did not write: a key
// holding N'B' refuses N'b' (2627), WHERE finds it whatever its case, and
// ORDER BY gives the collation's order.
TEST(EngineThroughPythonTds, KeysAndComparisonsFollowTheCollation) {
  TestServer server;
  const auto python = RunPython(
      server, "7.4",
      "{\"sql\":\"CREATE TABLE W (K NVARCHAR(10) NOT NULL PRIMARY KEY, N INT)\"},"
      "{\"sql\":\"INSERT INTO W VALUES (N'z', 7), (N'\u00c9a', 5), (N'f', 6), (N'\u00e9', 4), (N'e', 3), (N'B', 2), "
      "(N'\u00c4', 1)\"},"
      "{\"sql\":\"INSERT INTO W VALUES (%s, 8)\",\"params\":[\"b  \"],\"error\":[2627,"
      "\"Cannot insert duplicate key in object 'dbo.W'. The duplicate key value is (b  ).\"]},"
      "{\"sql\":\"SELECT N FROM W WHERE K = %s\",\"params\":[\"b\"],\"rows\":[[\"2\"]]},"
      "{\"sql\":\"SELECT K FROM W ORDER BY K\",\"rows\":[[\"\u00c4\"],[\"B\"],[\"e\"],[\"\u00e9\"],"
      "[\"\u00c9a\"],[\"f\"],[\"z\"]]}");
  EXPECT_EQ(python.exitCode, 0) << python.output;
}

// Everyday T-SQL as a script sends it: variables, PRINT as an informational
// message, expressions over columns, an error of a value and TRUNCATE.
TEST(EngineThroughPythonTds, VariablesPrintAndExpressions) {
  TestServer server;
  const auto python = RunPython(
      server, "7.4",
      "{\"sql\":\"DECLARE @n NVARCHAR(20) = N'\u041a\u0438\u0440'; SET @n = @n + N' \u4e2d\u6587  '; PRINT @n; "
      "SELECT @n, LEN(@n), DATALENGTH(@n)\",\"rows\":[[\"\u041a\u0438\u0440 \u4e2d\u6587  \",\"6\",\"16\"]],"
      "\"messages\":[[0,\"\u041a\u0438\u0440 \u4e2d\u6587  \"]]},"
      "{\"sql\":\"CREATE TABLE P (Id INT IDENTITY PRIMARY KEY, Name NVARCHAR(20), N INT)\"},"
      "{\"sql\":\"INSERT INTO P (Name, N) VALUES (N'\u0431\u043e\u0440', 1), (N'\u0411\u044b\u043b', 2), (N'x', 3)\"},"
      "{\"sql\":\"UPDATE P SET N = N * 10 WHERE Name LIKE %s; SELECT Name, N FROM P WHERE N > 5 ORDER BY Id\","
      "\"params\":[\"\u0431%\"],\"rows\":[[\"\u0431\u043e\u0440\",\"10\"],[\"\u0411\u044b\u043b\",\"20\"]]},"
      "{\"sql\":\"SELECT CASE WHEN N BETWEEN 5 AND 15 THEN UPPER(Name) ELSE LEFT(Name, 1) END FROM P ORDER BY Id\","
      "\"rows\":[[\"\u0411\u041e\u0420\"],[\"\u0411\"],[\"x\"]]},"
      "{\"sql\":\"SELECT CONVERT(VARCHAR(10), CAST('2024-02-29' AS DATETIME), 103)\",\"rows\":[[\"29/02/2024\"]]},"
      "{\"sql\":\"SELECT N / (N - 3) FROM P WHERE Name = N'x'\",\"error\":[8134,\"Divide by zero error encountered.\"]},"
      "{\"sql\":\"TRUNCATE TABLE P; INSERT INTO P (Name) VALUES (N'again'); SELECT Id FROM P\",\"rows\":[[\"1\"]]}");
  EXPECT_EQ(python.exitCode, 0) << python.output;
}

// A later statement naming a missing column (207) runs none of its batch; a
// missing table (208) waits for its statement, so the one before it runs.
TEST(EngineThroughPythonTds, ABatchCompilesBeforeItRuns) {
  TestServer server;
  const auto python = RunPython(
      server, "7.4",
      "{\"sql\":\"CREATE TABLE L (N INT)\"},"
      "{\"sql\":\"INSERT INTO L VALUES (1);\\r\\nSELECT Nope FROM L\",\"error\":[207,\"Invalid column name 'Nope'.\"]},"
      "{\"sql\":\"SELECT COUNT(*) FROM L\",\"rows\":[[\"0\"]]},"
      "{\"sql\":\"INSERT INTO L VALUES (2);\\r\\nSELECT N FROM Missing\",\"error\":[208,\"Invalid object name 'Missing'.\"]},"
      "{\"sql\":\"SELECT N FROM L\",\"rows\":[[\"2\"]]}");
  EXPECT_EQ(python.exitCode, 0) << python.output;
}

// DROP through a client we did not write: a database another client uses is
// refused with 3702, and once left it goes with its file and every side file.
TEST(EngineThroughPythonTds, DropRemovesTablesAndDatabasesWithTheirFiles) {
  TestServer server;
  auto user = std::make_unique<OdbcClient>(server.OdbcConnectionString());
  user->Execute(u"CREATE DATABASE Gone; USE Gone; CREATE TABLE T (N INT); CREATE TABLE U (N INT)");
  const std::string inUse =
      "{\"sql\":\"DROP TABLE Gone.dbo.T\"},"
      "{\"sql\":\"SELECT N FROM Gone.dbo.T\",\"error\":[208,\"Invalid object name 'Gone.dbo.T'.\"]},"
      "{\"sql\":\"DROP TABLE Gone.dbo.T\",\"error\":[3701,\"Cannot drop the table 'Gone.dbo.T', because it does not "
      "exist or you do not have permission.\"]},"
      "{\"sql\":\"DROP DATABASE Gone\",\"error\":[3702,\"Cannot drop database \\\"Gone\\\" because it is currently in use.\"]}";
  const auto refused = RunPython(server, "7.4", inUse);
  EXPECT_EQ(refused.exitCode, 0) << refused.output;
  // Left before the connection closes, whose end the server may see after the next DROP.
  user->Execute(u"USE master");
  user.reset();
  const std::string left =
      "{\"sql\":\"DROP DATABASE IF EXISTS Gone\"},"
      "{\"sql\":\"USE Gone\",\"error\":[911,\"Database 'Gone' does not exist.\"]},"
      "{\"sql\":\"DROP DATABASE Gone\",\"error\":[3701,\"Cannot drop the database 'Gone', because it does not "
      "exist or you do not have permission.\"]}";
  const auto dropped = RunPython(server, "7.4", left);
  EXPECT_EQ(dropped.exitCode, 0) << dropped.output;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(server.DataDirectory()))
    if (entry.path().filename().string().starts_with("Gone")) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{});
}

namespace {

struct TextCase {
  const char* what;
  std::u16string text;
  bool unpaired;  // holds a lone surrogate: FreeTDS carries it, python3-tds cannot decode it
};

std::vector<TextCase> TrickyTexts() {
  std::u16string pairs;
  for (int i = 0; i < 25; ++i) pairs += u"\U0001F600";
  return {
      {"Cyrillic with a Latin A", kFirstName, false},
      {"Chinese", kLastName, false},
      {"emoji and other supplementary characters", u"\U0001F600 \U0001F469\u200D\U0001F4BB \U00020BB7\U0001D11E", false},
      {"combining marks", u"e\u0301 a\u0308\u0304 \u0915\u094D\u0937", false},
      {"right-to-left", u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u200F(1)", false},
      {"exactly 50 code units", std::u16string(49, u'\u0416') + u".", false},
      {"25 surrogate pairs are 50 code units", pairs, false},
      {"unpaired high surrogate", std::u16string{u'a', 0xD800, u'b'}, true},
  };
}

class TextsAcrossClients : public ::testing::Test {
 protected:
  void SetUp() override {
    OdbcClient client(server.OdbcConnectionString());
    client.Execute(u"CREATE DATABASE Texts");
    client.Execute(u"USE Texts; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, Via NVARCHAR(10), "
                   u"Value NVARCHAR(50))");
  }
  TestServer server;
};

}  // namespace

TEST_F(TextsAcrossClients, OdbcInPythonTdsOutAndBack) {
  OdbcClient odbc(server.OdbcConnectionString("Texts"));
  std::vector<std::vector<std::u16string>> expected;
  std::string pythonInserts;
  for (const TextCase& c : TrickyTexts()) {
    if (c.unpaired) {
      // Only ODBC can carry it both ways.
      odbc.Execute(u"INSERT INTO T (Via, Value) VALUES ('lone', ?)", {c.text});
      const OdbcResult back = odbc.Execute(u"SELECT Value FROM T WHERE Via = 'lone'");
      ASSERT_EQ(back.rows.size(), 1u);
      EXPECT_TRUE(Row(back, 0)[0] == c.text) << c.what;
      continue;
    }
    odbc.Execute(u"INSERT INTO T (Via, Value) VALUES ('odbc', ?)", {c.text});
    expected.push_back({c.text});
    pythonInserts += ",{\"sql\":\"INSERT INTO T (Via, Value) VALUES ('python', %s)\",\"params\":[" + Json(c.text) + "]}";
  }
  // python3-tds reads what ODBC wrote, and writes the same texts itself.
  const auto python = RunPython(server, "7.4",
                                "{\"sql\":\"USE Texts; SELECT Value FROM T WHERE Via = 'odbc' ORDER BY Id\",\"rows\":" +
                                    JsonRows(expected) + "}" + pythonInserts);
  ASSERT_EQ(python.exitCode, 0) << python.output;
  // ODBC reads what python3-tds wrote.
  const OdbcResult back = odbc.Execute(u"SELECT Value FROM T WHERE Via = 'python' ORDER BY Id");
  ASSERT_EQ(back.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Row(back, i) == expected[i]) << i;
}

TEST_F(TextsAcrossClients, TsqlShowsWhatOdbcWrote) {
  OdbcClient odbc(server.OdbcConnectionString("Texts"));
  odbc.Execute(u"INSERT INTO T (Via, Value) VALUES ('odbc', ?)", {kFirstName});
  odbc.Execute(u"INSERT INTO T (Via, Value) VALUES ('odbc', ?)", {std::u16string(u"\U0001F600 \u05E9\u05DC")});
  const auto tsql = RunProcess({"tsql", "-H", server.Host(), "-p", std::to_string(server.Port()), "-U", "someone",
                                "-P", "", "-D", "Texts"},
                               "SELECT Value FROM T ORDER BY Id\ngo\nexit\n", {"TDSVER=7.4"});
  EXPECT_NE(tsql.output.find(ToUtf8(kFirstName)), std::string::npos) << tsql.output;
  EXPECT_NE(tsql.output.find("\xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C"), std::string::npos) << tsql.output;
}

namespace {

struct ErrorCase {
  std::u16string batch;
  int number;
  std::u16string text;
};

std::vector<ErrorCase> EngineErrors() {
  return {
      {u"SELECT * FROM nosuch", 208, u"Invalid object name 'nosuch'."},
      {u"CREATE DATABASE master", 1801, u"Database 'master' already exists. Choose a different database name."},
      {u"USE nosuchdb", 911, u"Database 'nosuchdb' does not exist. Make sure that the name is entered correctly."},
      {u"USE Texts; CREATE TABLE T (x INT)", 2714, u"There is already an object named 'T' in the database."},
      {u"USE Texts; INSERT INTO T (Value) VALUES (N'" + std::u16string(51, u'x') + u"')", 2628,
       u"String or binary data would be truncated in table 'Texts.dbo.T', column 'Value'."},
  };
}

}  // namespace

TEST_F(TextsAcrossClients, EngineErrorsReachEveryClientWithNumberAndText) {
  OdbcClient odbc(server.OdbcConnectionString());
  std::string pythonSteps, tsqlInput;
  for (const ErrorCase& e : EngineErrors()) {
    try {
      odbc.Execute(e.batch);
      ADD_FAILURE() << "ODBC saw no error for " << ToUtf8(e.batch);
    } catch (const OdbcError& error) {
      EXPECT_EQ(error.nativeError, e.number) << error.what();
      EXPECT_NE(error.text.find(e.text), std::u16string::npos) << error.what();
    }
    pythonSteps += std::string(pythonSteps.empty() ? "" : ",") + "{\"sql\":" + Json(e.batch) + ",\"error\":[" +
                   std::to_string(e.number) + "," + Json(e.text) + "]}";
    tsqlInput += ToUtf8(e.batch) + "\ngo\n";
  }
  const auto python = RunPython(server, "7.4", pythonSteps);
  EXPECT_EQ(python.exitCode, 0) << python.output;
  const auto tsql = RunProcess({"tsql", "-H", server.Host(), "-p", std::to_string(server.Port()), "-U", "someone",
                                "-P", ""},
                               tsqlInput + "exit\n", {"TDSVER=7.4"});
  for (const ErrorCase& e : EngineErrors()) {
    EXPECT_NE(tsql.output.find("Msg " + std::to_string(e.number) + " "), std::string::npos) << tsql.output;
    EXPECT_NE(tsql.output.find(ToUtf8(e.text)), std::string::npos) << tsql.output;
  }
}
