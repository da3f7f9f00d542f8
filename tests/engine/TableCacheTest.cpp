// A session that has read a table's definition sees every later change to
// it, whichever session made it, and nothing of a change rolled back.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class TableCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    writer = Connect();
    RunOk(*writer, u"CREATE DATABASE Shop; USE Shop;"
                   u"CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, A NVARCHAR(10));"
                   u"INSERT INTO T (A) VALUES (N'kept')");
    reader = Connect(u"Shop");
    RunOk(*reader, u"SELECT Id, A FROM T; INSERT INTO T (A) VALUES (N'second')");
  }

  // Starts again on an empty data directory, as each case needs.
  void Fresh() {
    writer.reset();
    reader.reset();
    engine.reset();
    std::filesystem::remove_all(dataDirectory);
    std::filesystem::create_directories(dataDirectory);
    SetUp();
  }

  std::unique_ptr<Session> writer;
  std::unique_ptr<Session> reader;
};

struct ChangeCase {
  const char* what;
  std::u16string change;  // run by the other session
  std::u16string batch;   // run by the session that read the table before
  int32_t number;         // 0: no error
  std::vector<std::u16string> texts;  // the batch's rows, first column as text
};

TEST_F(TableCacheTest, AChangeByAnotherSessionIsSeenByTheNextStatement) {
  const std::vector<ChangeCase> cases = {
      {"a column added", u"ALTER TABLE T ADD B NVARCHAR(5)", u"UPDATE T SET B = N'b'; SELECT B FROM T", 0,
       {u"b", u"b"}},
      {"a column added in a transaction, after rows", u"INSERT INTO T (A) VALUES (N'third'); BEGIN TRAN;"
       u"ALTER TABLE T ADD B NVARCHAR(5); COMMIT TRAN; INSERT INTO T (A) VALUES (N'fourth')",
       u"UPDATE T SET B = N'b' WHERE Id = 4; SELECT B FROM T WHERE Id = 4", 0, {u"b"}},
      {"a default added", u"ALTER TABLE T ADD CONSTRAINT DF_A DEFAULT N'dflt' FOR A",
       u"INSERT INTO T DEFAULT VALUES; SELECT A FROM T WHERE Id = 3", 0, {u"dflt"}},
      {"a unique index made", u"CREATE UNIQUE INDEX IX_A ON T (A)", u"INSERT INTO T (A) VALUES (N'kept')", 2601, {}},
      {"the table dropped and made again", u"DROP TABLE T; CREATE TABLE T (C NVARCHAR(5)); INSERT INTO T VALUES (N'c')",
       u"SELECT * FROM T", 0, {u"c"}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    RunOk(*writer, u"USE Shop; " + c.change);
    RecordingSink sink = Run(*reader, c.batch);
    if (c.number) {
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].number, c.number);
      continue;
    }
    ASSERT_EQ(sink.errors.size(), 0u) << Printable(sink.errors[0].text);
    ASSERT_EQ(sink.rows.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(Printable(std::get<std::u16string>(sink.rows[i][0])), Printable(c.texts[i]));
  }
}

// The rolled-back column and the one added after it are counted alike; the
// session that saw the first inside its transaction must not take it for
// the second.
TEST_F(TableCacheTest, AColumnRolledBackIsNotMistakenForOneAddedLater) {
  RunOk(*reader, u"BEGIN TRAN; ALTER TABLE T ADD X INT");
  RunOk(*reader, u"UPDATE T SET X = 1; SELECT X FROM T");
  RunOk(*reader, u"ROLLBACK");
  RunOk(*writer, u"USE Shop; ALTER TABLE T ADD Y INT");
  RecordingSink gone = Run(*reader, u"SELECT X FROM T");
  ASSERT_EQ(gone.errors.size(), 1u);
  EXPECT_EQ(gone.errors[0].number, 207);
  RecordingSink added = RunOk(*reader, u"UPDATE T SET Y = 7; SELECT Y FROM T");
  ASSERT_EQ(added.rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(added.rows[0][0]), 7);
}

// The definitions read through a connection stay with it while it waits,
// unused, for the next session to open the database; a change made in the
// meantime is seen all the same.
TEST_F(TableCacheTest, AChangeWhileTheConnectionWasIdleIsSeen) {
  std::unique_ptr<Session> visitor = Connect();
  RunOk(*visitor, u"USE Shop; SELECT Id, A FROM T; USE master");
  RunOk(*writer, u"USE Shop; ALTER TABLE T ADD B NVARCHAR(5)");
  RecordingSink sink = RunOk(*visitor, u"USE Shop; UPDATE T SET B = N'b' WHERE Id = 1; SELECT B FROM T WHERE Id = 1");
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(Printable(std::get<std::u16string>(sink.rows[0][0])), "b");
}

}  // namespace
}  // namespace quillmoor::server::testing
