// Text compares as under SQL Server's SQL_Latin1_General_CP1_CI_AS (case
// insensitive, accent sensitive, trailing blanks ignored), or under the
// collation a column or database names; each case gives the SQL Server
// result it follows.
#include <sqlite3.h>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class CollationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE C; USE C; "
                    u"CREATE TABLE Words (K NVARCHAR(10) NOT NULL PRIMARY KEY, Cs NVARCHAR(10) COLLATE "
                    u"Latin1_General_CS_AS, Bin NVARCHAR(10) COLLATE Latin1_General_BIN2, N INT)");
    // The seven texts of the documented ascending order, inserted out of order.
    RunOk(*session, u"INSERT INTO Words VALUES (N'z', N'z', N'z', 7), (N'Éa', N'Éa', N'Éa', 5), (N'f', N'f', N'f', 6), "
                    u"(N'é', N'é', N'é', 4), (N'e', N'e', N'e', 3), (N'B', N'B', N'B', 2), (N'Ä', N'Ä', N'Ä', 1)");
  }

  std::vector<int64_t> Numbers(std::u16string_view sql) {
    std::vector<int64_t> numbers;
    for (const auto& row : RunOk(*session, sql).rows) numbers.push_back(std::get<int64_t>(row[0]));
    return numbers;
  }

  std::unique_ptr<Session> session;
};

TEST_F(CollationTest, OrderAndComparisonsFollowTheColumnsCollation) {
  struct Case {
    const char16_t* sql;
    std::vector<int64_t> numbers;
  };
  const Case cases[] = {
      // CI_AS: N'Ä', N'b', N'e', N'é', N'Éa', N'f', N'z' ascending.
      {u"SELECT N FROM Words ORDER BY K", {1, 2, 3, 4, 5, 6, 7}},
      {u"SELECT N FROM Words ORDER BY K DESC", {7, 6, 5, 4, 3, 2, 1}},
      {u"SELECT N FROM Words WHERE K = N'b'", {2}},       // case ignored
      {u"SELECT N FROM Words WHERE K = N'b   '", {2}},    // trailing blanks ignored
      {u"SELECT N FROM Words WHERE K = 'E'", {3}},        // accents count: not é
      {u"SELECT N FROM Words WHERE K < N'é' ORDER BY N", {1, 2, 3}},
      {u"SELECT N FROM Words WHERE N'F' <= K ORDER BY N", {6, 7}},
      {u"SELECT N FROM Words WHERE K <> N'Z' AND K > N'EA' ORDER BY N", {5, 6}},
      // CS_AS: case counts, lower case before upper case.
      {u"SELECT N FROM Words WHERE Cs = N'b'", {}},
      {u"SELECT N FROM Words WHERE Cs = N'B '", {2}},
      // BIN2: code point order, B (U+0042) before z, z before Ä (U+00C4).
      {u"SELECT N FROM Words ORDER BY Bin", {2, 3, 6, 7, 1, 5, 4}},
      {u"SELECT N FROM Words WHERE Bin > N'z' ORDER BY Bin", {1, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    EXPECT_EQ(Numbers(c.sql), c.numbers);
  }
}

TEST_F(CollationTest, GroupByAndDistinctFormGroupsUnderTheCollation) {
  RunOk(*session, u"CREATE TABLE Votes (Name NVARCHAR(10), Bin NVARCHAR(10) COLLATE Latin1_General_BIN2, N INT); "
                  u"INSERT INTO Votes VALUES (N'Bob', N'Bob', 1), (N'BOB ', N'BOB', 2), (N'bob', N'bob', 3), "
                  u"(N'Böb', N'Böb', 4), (N'alice', N'alice', 5), (N'Alice', N'Alice', 6)");
  struct Case {
    const char16_t* sql;
    std::vector<int64_t> counts;  // the second column of each row
  };
  const Case cases[] = {
      // CI_AS: Bob, BOB and bob are one group, Böb another (accents count).
      {u"SELECT Name, COUNT(*) FROM Votes GROUP BY Name ORDER BY Name", {2, 3, 1}},
      {u"SELECT Name, COUNT(*) FROM Votes WHERE Name = N'BOB' GROUP BY Name", {3}},
      // BIN2: every spelling is its own group, in code point order.
      {u"SELECT Bin, COUNT(*) FROM Votes GROUP BY Bin ORDER BY Bin", {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    std::vector<int64_t> counts;
    for (const auto& row : RunOk(*session, c.sql).rows) counts.push_back(std::get<int64_t>(row[1]));
    EXPECT_EQ(counts, c.counts);
  }
  EXPECT_EQ(RunOk(*session, u"SELECT DISTINCT Name FROM Votes").rows.size(), 3u);
  EXPECT_EQ(RunOk(*session, u"SELECT DISTINCT Bin FROM Votes").rows.size(), 6u);
  EXPECT_EQ(RunOk(*session, u"SELECT DISTINCT 1 FROM Votes").rows.size(), 1u);
  // The documented refusals: 8120 for a column outside the groups, 145 for an
  // ORDER BY outside a DISTINCT list, 164 for a constant group.
  EXPECT_EQ(Run(*session, u"SELECT Name, N FROM Votes GROUP BY Name").errors.at(0).number, 8120);
  EXPECT_EQ(Run(*session, u"SELECT DISTINCT Name FROM Votes ORDER BY N").errors.at(0).number, 145);
  EXPECT_EQ(Run(*session, u"SELECT COUNT(*) FROM Votes GROUP BY 1").errors.at(0).number, 164);
}

TEST_F(CollationTest, KeysAreUniqueUnderTheCollation) {
  struct Case {
    const char16_t* sql;
    int32_t number;  // 0: accepted
    const char16_t* duplicate;
  };
  const Case cases[] = {
      {u"INSERT INTO Words (K) VALUES (N'b')", 2627, u"b"},
      {u"INSERT INTO Words (K) VALUES (N'b  ')", 2627, u"b  "},
      {u"INSERT INTO Words (K) VALUES (N'ä')", 2627, u"ä"},
      {u"UPDATE Words SET K = N'F' WHERE N = 7", 2627, nullptr},
      {u"INSERT INTO Words (K) VALUES (N'E\u0301')", 2627, u"E\u0301"},  // É spelled with a combining accent
      {u"INSERT INTO Words (K) VALUES (N'a')", 0, nullptr},           // a and Ä differ in accent
      {u"INSERT INTO Words (K) VALUES (N'ea')", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    RecordingSink sink = Run(*session, c.sql);
    if (c.number == 0) {
      EXPECT_TRUE(sink.errors.empty());
      continue;
    }
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, c.number);
    EXPECT_EQ(sink.errors[0].severity, 14);
    if (c.duplicate) {
      EXPECT_NE(sink.errors[0].text.find(u"The duplicate key value is (" + std::u16string(c.duplicate) + u")."),
                std::u16string::npos)
          << Printable(sink.errors[0].text);
    }
  }
  EXPECT_EQ(Numbers(u"SELECT N FROM Words WHERE K = N'Z'"), std::vector<int64_t>{7});
}

TEST_F(CollationTest, ColumnAndDatabaseCollations) {
  RunOk(*session, u"CREATE TABLE Codes (Code NVARCHAR(5) COLLATE Latin1_General_CS_AS PRIMARY KEY, "
                  u"Raw NVARCHAR(5) COLLATE Latin1_General_BIN2 NOT NULL)");
  RunOk(*session, u"INSERT INTO Codes VALUES (N'b', N'x'), (N'B', N'y')");  // CS: two keys
  EXPECT_EQ(Run(*session, u"INSERT INTO Codes VALUES (N'b ', N'z')").errors.at(0).number, 2627);
  // A database created with a collation keeps it for its columns and constants.
  RunOk(*session, u"CREATE DATABASE Sensitive COLLATE Latin1_General_CS_AS; USE Sensitive; "
                  u"CREATE TABLE T (Name NVARCHAR(5) PRIMARY KEY, N INT)");
  RunOk(*session, u"INSERT INTO T VALUES (N'a', 1), (N'A', 2)");
  EXPECT_EQ(Numbers(u"SELECT N FROM T WHERE Name = N'A'"), std::vector<int64_t>{2});
  EXPECT_TRUE(RunOk(*session, u"SELECT 1 WHERE N'a' = N'A'").rows.empty());
  EXPECT_EQ(RunOk(*session, u"USE C; SELECT 1 WHERE N'a' = N'A '").rows.size(), 1u);
  // ... and after a restart.
  session.reset();
  engine.reset();
  engine = Engine::Open(dataDirectory);
  session = Connect(u"Sensitive");
  EXPECT_EQ(Run(*session, u"INSERT INTO T VALUES (N'a', 3)").errors.at(0).number, 2627);
  RunOk(*session, u"INSERT INTO T VALUES (N'á', 3)");
}

TEST_F(CollationTest, WrongCollationsAreRefused) {
  struct Case {
    const char16_t* sql;
    int32_t number;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"CREATE TABLE X (A NVARCHAR(5) COLLATE Klingon_CI_AS)", 448, u"Invalid collation 'Klingon_CI_AS'."},
      {u"CREATE DATABASE X COLLATE Klingon_CI_AS", 448, u"Invalid collation 'Klingon_CI_AS'."},
      {u"CREATE TABLE X (A INT COLLATE Latin1_General_CS_AS)", 447,
       u"Expression type int is invalid for COLLATE clause."},
      {u"SELECT N FROM Words WHERE K = Cs", 468,
       u"Cannot resolve the collation conflict between \"SQL_Latin1_General_CP1_CI_AS\" and \"Latin1_General_CS_AS\" "
       u"in the equal to operation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    RecordingSink sink = Run(*session, c.sql);
    ASSERT_FALSE(sink.errors.empty());
    EXPECT_EQ(sink.errors[0].number, c.number);
    EXPECT_EQ(Printable(sink.errors[0].text), Printable(c.text));
  }
  EXPECT_TRUE(Run(*session, u"USE X").errors.size() == 1);  // no database was made
}

// A file of an earlier version kept text keys code unit by code unit and had
// no collation recorded: it opens, reads back whole, and its keys follow the
// collation from then on unless they already hold duplicates under it.
TEST_F(CollationTest, FilesOfEarlierVersionsOpenAndKeepEveryRow) {
  RunOk(*session, u"CREATE TABLE Clean (K NVARCHAR(5) PRIMARY KEY); INSERT INTO Clean VALUES (N'x')");
  session.reset();
  engine.reset();
  // Take the file back to the earlier layout and add a key that only differs in case.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDirectory / "C.mdf").c_str(), &db), SQLITE_OK);
  const char* earlier =
      "DROP INDEX qm_key_t1; DROP INDEX qm_key_t2; ALTER TABLE qm_columns DROP COLUMN collation;"
      "INSERT INTO t1(c1, c4) VALUES (CAST(X'6200' AS BLOB), 8);";
  char* failure = nullptr;
  EXPECT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, &failure), SQLITE_OK) << (failure ? failure : "");
  sqlite3_free(failure);
  sqlite3_close(db);

  std::vector<std::string> log;
  engine = Engine::Open(dataDirectory, [&](std::string_view line) { log.emplace_back(line); });
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("database C, table Words: its key holds values that are equal under "
                        "SQL_Latin1_General_CP1_CI_AS"),
            std::string::npos)
      << log[0];
  session = Connect(u"C");
  EXPECT_EQ(Numbers(u"SELECT N FROM Words WHERE K = N'B' ORDER BY N"), (std::vector<int64_t>{2, 8}));
  EXPECT_EQ(Numbers(u"SELECT N FROM Words ORDER BY K, N"), (std::vector<int64_t>{1, 2, 8, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Run(*session, u"INSERT INTO Clean VALUES (N'X')").errors.at(0).number, 2627);
  // Opening again finds nothing more to do.
  session.reset();
  log.clear();
  engine.reset();
  engine = Engine::Open(dataDirectory, [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace quillmoor::server::testing
