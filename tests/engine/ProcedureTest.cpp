// sp_executesql, the sp_prepare family, sp_pkeys, sp_columns and EXEC.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class ProcedureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE P; USE P; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(50), "
                    u"PRIMARY KEY (Id))");
  }
  std::unique_ptr<Session> session;
};

TEST_F(ProcedureTest, ExecuteSqlTakesPositionalAndNamedValues) {
  RecordingSink positional = Call(*session, u"sp_executesql",
                                  {Text(u"", u"INSERT INTO T (Name) VALUES (@P1)"), Text(u"", u"@P1 NVARCHAR(5)"),
                                   Text(u"", u"first")});
  EXPECT_TRUE(positional.errors.empty());
  RecordingSink named = Call(*session, u"sys.sp_executesql",
                             {Text(u"@stmt", u"INSERT INTO T (Name) VALUES (@b + @a)"),
                              Text(u"@params", u"@a NVARCHAR(5), @b NVARCHAR(5)"), Text(u"@b", u"x"),
                              Text(u"@a", u"y")});
  // Named values bind by name, whatever their order: @b + @a is N'xy'.
  EXPECT_TRUE(named.errors.empty());
  // tedious names them @statement and @params; the position is what counts.
  RecordingSink tediousNames = Call(*session, u"sp_executesql",
                                    {Text(u"@statement", u"INSERT INTO T (Name) VALUES (@P1)"),
                                     Text(u"@params", u"@P1 NVARCHAR(5)"), Text(u"@P1", u"fifth")});
  EXPECT_TRUE(tediousNames.errors.empty());
  RecordingSink byName = Call(*session, u"SP_EXECUTESQL",
                              {Text(u"", u"SELECT Name FROM T WHERE Id = @id"), Text(u"", u"@id INT"),
                               Integer(u"@id", 1)});
  ASSERT_EQ(byName.rows.size(), 1u);
  EXPECT_EQ(std::get<std::u16string>(byName.rows[0][0]), u"first");
  RecordingSink second = Call(*session, u"sp_executesql",
                              {Text(u"", u"SELECT Name FROM T WHERE Id >= 2 ORDER BY Id"), Text(u"", u"")});
  ASSERT_EQ(second.rows.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(second.rows[0][0]), u"xy");
  EXPECT_EQ(std::get<std::u16string>(second.rows[1][0]), u"fifth");
  EXPECT_EQ(byName.statuses, std::vector<int32_t>{0});
}

TEST_F(ProcedureTest, ExecuteSqlRefusesMissingValuesAndWrongStatementTypes) {
  RecordingSink missing = Call(*session, u"sp_executesql",
                               {Text(u"", u"SELECT @P1, @P2"), Text(u"", u"@P1 INT,@P2 INT"), Integer(u"", 1)});
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0].number, 8178);
  EXPECT_EQ(missing.errors[0].text,
            u"The parameterized query '(@P1 INT,@P2 INT)SELECT @P1, @P2' expects the parameter '@P2', which was not "
            u"supplied.");
  Parameter ansi;
  ansi.type = TypeDecl{SqlType::VarChar, 8, 0};
  ansi.value = std::string("SELECT 1");
  EXPECT_EQ(Call(*session, u"sp_executesql", {ansi}).errors.at(0).number, 214);
  RecordingSink unknown = Call(*session, u"sp_no_such_thing", {});
  EXPECT_EQ(unknown.errors.at(0).number, 2812);
  EXPECT_EQ(unknown.errors[0].text, u"Could not find stored procedure 'sp_no_such_thing'.");
  EXPECT_NE(unknown.statuses.at(0), 0);
}

TEST_F(ProcedureTest, DatabaseAndOptionsSetInsideExecuteSqlEndWithIt) {
  RunOk(*session, u"CREATE DATABASE Other");
  RecordingSink sink = Call(*session, u"sp_executesql", {Text(u"", u"USE Other; SET NOCOUNT ON; SELECT DB_NAME()")});
  EXPECT_EQ(std::get<std::u16string>(sink.rows.at(0)[0]), u"Other");
  ASSERT_EQ(sink.changes.size(), 2u);
  EXPECT_EQ(sink.changes[1], (std::pair<std::u16string, std::u16string>{u"Other", u"P"}));
  EXPECT_EQ(session->CurrentDatabase(), u"P");
  EXPECT_EQ(RunOk(*session, u"SELECT 1").done.back().rowCount, 1);
  // EXEC of a text is scoped the same way (it used to leave the session in Other, NOCOUNT on).
  RecordingSink exec = RunOk(*session, u"EXEC (N'USE Other; SET NOCOUNT ON'); SELECT DB_NAME()");
  EXPECT_EQ(std::get<std::u16string>(exec.rows.at(0)[0]), u"P");
  EXPECT_EQ(exec.done.back().rowCount, 1);
  EXPECT_EQ(session->CurrentDatabase(), u"P");
}

TEST_F(ProcedureTest, PreparedStatementsRunByHandleUntilUnprepared) {
  RecordingSink prepared = Call(*session, u"sp_prepare",
                                {Integer(u"@handle", 0), Text(u"", u"@P1 NVARCHAR(10)"),
                                 Text(u"", u"INSERT INTO T (Name) VALUES (@P1)"), Integer(u"", 1)});
  ASSERT_TRUE(prepared.errors.empty()) << Printable(prepared.errors[0].text);
  ASSERT_EQ(prepared.returnValues.size(), 1u);
  int64_t handle = std::get<int64_t>(prepared.returnValues[0].value);
  for (const char16_t* name : {u"one", u"two"}) {
    RecordingSink run = Call(*session, u"sp_execute", {Integer(u"", handle), Text(u"", name)});
    EXPECT_TRUE(run.errors.empty());
  }
  RecordingSink prepexec = Call(*session, u"sp_prepexec",
                                {Integer(u"", 0), Text(u"", u"@n NVARCHAR(10)"),
                                 Text(u"", u"SELECT COUNT(*) FROM T WHERE Name = @n"), Text(u"", u"TWO")});
  EXPECT_EQ(std::get<int64_t>(prepexec.rows.at(0)[0]), 1);
  EXPECT_NE(std::get<int64_t>(prepexec.returnValues.at(0).value), handle);
  EXPECT_TRUE(Call(*session, u"sp_unprepare", {Integer(u"", handle)}).errors.empty());
  RecordingSink gone = Call(*session, u"sp_execute", {Integer(u"", handle), Text(u"", u"three")});
  EXPECT_EQ(gone.errors.at(0).number, 8179);
}

TEST_F(ProcedureTest, PrimaryKeysAndColumnsDescribeTheTable) {
  RecordingSink keys = Call(*session, u"sp_pkeys", {Text(u"@table_name", u"t")});
  ASSERT_EQ(keys.rowSets.size(), 1u);
  const std::vector<std::u16string> names = {u"TABLE_QUALIFIER", u"TABLE_OWNER", u"TABLE_NAME",
                                             u"COLUMN_NAME",     u"KEY_SEQ",     u"PK_NAME"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(keys.rowSets[0].at(i).name, names[i]);
  ASSERT_EQ(keys.rows.size(), 1u);
  EXPECT_EQ(std::get<std::u16string>(keys.rows[0][0]), u"P");
  EXPECT_EQ(std::get<std::u16string>(keys.rows[0][2]), u"T");
  EXPECT_EQ(std::get<std::u16string>(keys.rows[0][3]), u"Id");
  EXPECT_EQ(std::get<int64_t>(keys.rows[0][4]), 1);
  EXPECT_EQ(std::get<std::u16string>(keys.rows[0][5]).rfind(u"PK__T__", 0), 0u);
  EXPECT_TRUE(Call(*session, u"sp_pkeys", {Text(u"", u"Missing")}).rows.empty());

  RecordingSink columns = Call(*session, u"sp_columns", {Text(u"", u"T")});
  ASSERT_EQ(columns.rows.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(columns.rows[0][5]), u"int identity");
  EXPECT_EQ(std::get<int64_t>(columns.rows[1][4]), -9);
  EXPECT_EQ(std::get<int64_t>(columns.rows[1][6]), 50);
  EXPECT_EQ(std::get<int64_t>(columns.rows[1][7]), 100);
}

TEST_F(ProcedureTest, ExecInABatchCallsTheSameProcedures) {
  RecordingSink sink = RunOk(*session,
                             u"EXEC sp_executesql N'INSERT INTO T (Name) VALUES (@P1)', N'@P1 NVARCHAR(5)', "
                             u"@P1 = N'exec'\nEXECUTE ('SELECT Name FROM T')\nEXEC sp_pkeys T");
  ASSERT_EQ(sink.rows.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(sink.rows[0][0]), u"exec");
  EXPECT_EQ(std::get<std::u16string>(sink.rows[1][3]), u"Id");
  // Without EXEC a procedure call must come first in its batch.
  EXPECT_EQ(Run(*session, u"SELECT 1\nsp_pkeys T").errors.at(0).number, 102);
  RecordingSink first = RunOk(*session, u"sp_pkeys T");
  EXPECT_EQ(first.rows.size(), 1u);
}

}  // namespace
}  // namespace quillmoor::server::testing
