// UNIQUE constraints and unique indexes refuse a second row with the same key
// under the columns' collations, as SQL Server does; each case gives the SQL
// Server message number it follows.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

// A generated name's 16 hex digits as #: PK__People__#.
std::string Masked(std::string text) {
  for (size_t at = text.find("__People__"); at != std::string::npos; at = text.find("__People__", at + 1))
    text.replace(at + 10, 16, "#");
  return text;
}

std::vector<std::string> Table(const RecordingSink& sink) {
  std::vector<std::string> rows;
  for (const std::vector<Value>& row : sink.rows) rows.push_back(Masked(Cells(row)));
  return rows;
}

class UniqueKeyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE U; USE U; "
                    u"CREATE TABLE People (Id INT PRIMARY KEY, Mail NVARCHAR(20) CONSTRAINT UQ_Mail UNIQUE, "
                    u"Code NVARCHAR(8) COLLATE Latin1_General_CS_AS, Tag NVARCHAR(8), Nick NVARCHAR(8) UNIQUE, Alias NVARCHAR(8), "
                    u"CONSTRAINT UQ_Code_Tag UNIQUE NONCLUSTERED (Code, Tag))");
    RunOk(*session, u"CREATE UNIQUE NONCLUSTERED INDEX IX_Alias ON People (Alias DESC)");
    RunOk(*session, u"INSERT INTO People VALUES (1, N'B', N'k', N't1', N'n1', N'a1'), (2, NULL, NULL, NULL, NULL, NULL)");
  }

  std::unique_ptr<Session> session;
};

TEST_F(UniqueKeyTest, ASecondRowWithTheSameKeyIsRefused) {
  struct Case {
    const char16_t* sql;
    int32_t number;  // 0: accepted
    const char16_t* text;
  };
  const Case cases[] = {
      // 2627: SQL_Latin1_General_CP1_CI_AS ignores case and trailing blanks.
      {u"INSERT INTO People VALUES (3, N'b', N'x', N'x1', N'x1', N'x1')", 2627,
       u"Violation of UNIQUE KEY constraint 'UQ_Mail'. Cannot insert duplicate key in object 'dbo.People'. The "
       u"duplicate key value is (b)."},
      {u"INSERT INTO People VALUES (3, N'b  ', N'x', N'x1', N'x1', N'x1')", 2627,
       u"Violation of UNIQUE KEY constraint 'UQ_Mail'. Cannot insert duplicate key in object 'dbo.People'. The "
       u"duplicate key value is (b  )."},
      {u"INSERT INTO People VALUES (3, N'á', N'x', N'x1', N'x1', N'x1')", 0, nullptr},  // accents count
      // A UNIQUE column admits one NULL: the second is a duplicate.
      {u"INSERT INTO People VALUES (3, NULL, N'x', N'x1', N'x1', N'x1')", 2627,
       u"Violation of UNIQUE KEY constraint 'UQ_Mail'. Cannot insert duplicate key in object 'dbo.People'. The "
       u"duplicate key value is (<NULL>)."},
      // Two columns: Code is case-sensitive, so (K, t1) is a new key; (k, T1) is not.
      {u"INSERT INTO People VALUES (3, N'c', N'K', N'x1', N'x1', N'x1')", 0, nullptr},
      {u"INSERT INTO People VALUES (3, N'c', N'k', N'T1 ', N'x1', N'x1')", 2627,
       u"Violation of UNIQUE KEY constraint 'UQ_Code_Tag'. Cannot insert duplicate key in object 'dbo.People'. The "
       u"duplicate key value is (k, T1 )."},
      // 2601: a unique index names itself.
      {u"INSERT INTO People VALUES (3, N'c', N'K', N'x1', N'x1', N'A1')", 2601,
       u"Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Alias'. The duplicate key value "
       u"is (A1)."},
      // The primary key still speaks for itself.
      {u"INSERT INTO People VALUES (1, N'c', N'K', N'x1', N'x1', N'x1')", 2627,
       u"Violation of PRIMARY KEY constraint '%'. Cannot insert duplicate key in object 'dbo.People'. The duplicate "
       u"key value is (1)."},
      {u"UPDATE People SET Mail = N'B' WHERE Id = 2", 2627, nullptr},
      {u"UPDATE People SET Alias = N'A1' WHERE Id = 2", 2601, nullptr},
      {u"UPDATE People SET Mail = N'b' WHERE Id = 1", 0, nullptr},  // the row's own key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    RunOk(*session, u"BEGIN TRAN");
    RecordingSink result = Run(*session, c.sql);
    if (c.number == 0) {
      EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : Printable(result.errors[0].text));
    } else {
      ASSERT_FALSE(result.errors.empty());
      EXPECT_EQ(result.errors[0].number, c.number);
      EXPECT_EQ(result.errors[0].severity, 14);
      std::u16string text = result.errors[0].text;
      if (c.text && std::u16string_view(c.text).find(u"'%'") != std::u16string_view::npos) {
        size_t start = text.find(u"'PK__People__"), end = text.find(u"'. Cannot");
        ASSERT_NE(start, std::u16string::npos);
        ASSERT_NE(end, std::u16string::npos);
        text = text.substr(0, start + 1) + u"%" + text.substr(end);
      }
      if (c.text) {
        EXPECT_EQ(Printable(text), Printable(c.text));
      }
    }
    RunOk(*session, u"ROLLBACK");
  }
  EXPECT_EQ(Table(RunOk(*session, u"SELECT COUNT(*) FROM People")), std::vector<std::string>{"2"});
}

TEST_F(UniqueKeyTest, CreationChecksTheRowsAndTheNames) {
  RunOk(*session, u"CREATE TABLE Loose (A NVARCHAR(5), B INT); INSERT INTO Loose VALUES (N'x', 1), (N'X ', 2), "
                  u"(NULL, 3), (NULL, 3)");
  struct Case {
    const char16_t* sql;
    int32_t number;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"CREATE UNIQUE INDEX UA ON Loose (A)", 1505,
       u"The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
       u"'dbo.Loose' and the index name 'UA'. The duplicate key value is (<NULL>)."},
      {u"CREATE UNIQUE INDEX UB ON Loose (B)", 1505,
       u"The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
       u"'dbo.Loose' and the index name 'UB'. The duplicate key value is (3)."},
      {u"CREATE UNIQUE INDEX UAB ON Loose (A, B)", 1505, nullptr},
      {u"CREATE INDEX IA ON Loose (A)", 0, nullptr},  // not unique: duplicates are fine
      {u"CREATE UNIQUE INDEX ix_alias ON People (Nick)", 1913,
       u"The operation failed because an index or statistics with name 'ix_alias' already exists on table 'People'."},
      {u"CREATE INDEX Nope ON People (Missing)", 1911,
       u"Column name 'Missing' does not exist in the target table or view."},
      {u"CREATE INDEX Nope ON People (Tag, tag)", 1909,
       u"Cannot use duplicate column names in index. Column name 'Tag' listed more than once."},
      {u"CREATE INDEX Nope ON Nowhere (A)", 1088,
       u"Cannot find the object \"Nowhere\" because it does not exist or you do not have permissions."},
      {u"CREATE TABLE Other (A INT CONSTRAINT UQ_Mail UNIQUE)", 2714,
       u"There is already an object named 'UQ_Mail' in the database."},
      {u"CREATE TABLE Other (A INT, CONSTRAINT People UNIQUE (A))", 2714, nullptr},
      {u"CREATE TABLE Other (A NVARCHAR(MAX) UNIQUE)", 1919, nullptr},
      {u"CREATE TABLE Other (A INT, UNIQUE (B))", 1911, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    RecordingSink result = Run(*session, c.sql);
    if (c.number == 0) {
      EXPECT_TRUE(result.errors.empty());
      continue;
    }
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].number, c.number);
    if (c.text) {
      EXPECT_EQ(Printable(result.errors[0].text), Printable(c.text));
    }
  }
  // Constraints that were refused leave no table behind (1750 follows their error).
  RecordingSink refused = Run(*session, u"CREATE TABLE Other (A INT CONSTRAINT UQ_Mail UNIQUE)");
  ASSERT_EQ(refused.errors.size(), 2u);
  EXPECT_EQ(refused.errors[1].number, 1750);
  RunOk(*session, u"CREATE TABLE Other (A INT UNIQUE); INSERT INTO Other VALUES (1), (NULL)");
  // ALTER TABLE ADD with UNIQUE: one row's NULL is a key, two rows' are a duplicate (1505, then 1750).
  RunOk(*session, u"CREATE TABLE One (A INT); INSERT INTO One VALUES (1); ALTER TABLE One ADD C INT CONSTRAINT UQ_C UNIQUE");
  EXPECT_EQ(Run(*session, u"INSERT INTO One VALUES (2, NULL)").errors.at(0).number, 2627);
  RunOk(*session, u"INSERT INTO One VALUES (2, 5)");
  RecordingSink added = Run(*session, u"ALTER TABLE One ADD D INT UNIQUE");
  ASSERT_EQ(added.errors.size(), 2u);
  EXPECT_EQ(added.errors[0].number, 1505);
  EXPECT_EQ(added.errors[1].number, 1750);
  EXPECT_EQ(Run(*session, u"SELECT D FROM One").errors.at(0).number, 207);  // nothing of it kept
  // A dropped table's constraints and indexes go with it: their names are free again.
  RunOk(*session, u"DROP TABLE People; CREATE TABLE Again (A INT CONSTRAINT UQ_Mail UNIQUE, B INT); "
                  u"CREATE UNIQUE INDEX IX_Alias ON Again (B); INSERT INTO Again VALUES (1, 1)");
  EXPECT_EQ(Run(*session, u"INSERT INTO Again VALUES (1, 2)").errors.at(0).number, 2627);
  EXPECT_EQ(Run(*session, u"INSERT INTO Again VALUES (2, 1)").errors.at(0).number, 2601);
  EXPECT_EQ(Table(RunOk(*session, u"SELECT CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE "
                                  u"TABLE_NAME = 'People'")),
            std::vector<std::string>{});
}

TEST_F(UniqueKeyTest, KeysSurviveARestartAndTheCatalogueShowsThem) {
  session.reset();
  engine.reset();
  engine = Engine::Open(dataDirectory);
  session = Connect(u"U");
  EXPECT_EQ(Run(*session, u"INSERT INTO People VALUES (3, N'b', N'x', N'x1', N'x1', N'x1')").errors.at(0).number, 2627);
  EXPECT_EQ(Run(*session, u"INSERT INTO People VALUES (3, N'c', N'K', N'x1', N'x1', N'a1')").errors.at(0).number, 2601);

  // The unnamed constraint is named as SQL Server names it: UQ__<table>__<16 hex digits>.
  RecordingSink names = RunOk(*session, u"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS "
                                        u"WHERE TABLE_NAME = 'People' ORDER BY CONSTRAINT_TYPE, CONSTRAINT_NAME");
  ASSERT_EQ(names.rows.size(), 4u);
  EXPECT_EQ(std::get<std::string>(names.rows[0][1]), "PRIMARY KEY");
  std::u16string generated;
  std::vector<std::u16string> named;
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(std::get<std::string>(names.rows[i][1]), "UNIQUE");
    std::u16string name = std::get<std::u16string>(names.rows[i][0]);
    if (name.starts_with(u"UQ__")) generated = name;
    else named.push_back(name);
  }
  EXPECT_EQ(named, (std::vector<std::u16string>{u"UQ_Code_Tag", u"UQ_Mail"}));
  ASSERT_EQ(generated.size(), 28u) << Printable(generated);
  EXPECT_EQ(generated.substr(0, 12), u"UQ__People__");
  EXPECT_EQ(generated.find_first_not_of(u"0123456789ABCDEF", 12), std::u16string::npos) << Printable(generated);

  using Rows = std::vector<std::string>;
  EXPECT_EQ(Table(RunOk(*session, u"SELECT CONSTRAINT_NAME, COLUMN_NAME, ORDINAL_POSITION FROM "
                                  u"INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_NAME = 'People' "
                                  u"ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION")),
            (Rows{"PK__People__#|Id|1", "UQ__People__#|Nick|1", "UQ_Code_Tag|Code|1", "UQ_Code_Tag|Tag|2",
                  "UQ_Mail|Mail|1"}));
  // sys.indexes: the clustered key, then the nonclustered ones from 2 in the order they were made.
  EXPECT_EQ(Table(RunOk(*session, u"SELECT name, index_id, type_desc, is_unique, is_primary_key, is_unique_constraint "
                                  u"FROM sys.indexes WHERE object_id = OBJECT_ID('People') ORDER BY index_id")),
            (Rows{"PK__People__#|1|CLUSTERED|1|1|0", "UQ_Mail|2|NONCLUSTERED|1|0|1", "UQ__People__#|3|NONCLUSTERED|1|0|1",
                  "UQ_Code_Tag|4|NONCLUSTERED|1|0|1", "IX_Alias|5|NONCLUSTERED|1|0|0"}));
  EXPECT_EQ(Table(RunOk(*session, u"SELECT index_id, index_column_id, column_id FROM sys.index_columns "
                                  u"WHERE object_id = OBJECT_ID('People') AND index_id >= 4 ORDER BY index_id, index_column_id")),
            (Rows{"4|1|3", "4|2|4", "5|1|6"}));
  // A UNIQUE constraint is an object of its own; a unique index is not.
  EXPECT_EQ(Table(RunOk(*session, u"SELECT name, object_id, type, type_desc FROM sys.objects WHERE type = 'UQ' "
                                  u"ORDER BY object_id")),
            (Rows{"UQ_Mail|1500000001|UQ|UNIQUE_CONSTRAINT", "UQ__People__#|1500000002|UQ|UNIQUE_CONSTRAINT",
                  "UQ_Code_Tag|1500000003|UQ|UNIQUE_CONSTRAINT"}));
  EXPECT_EQ(Table(RunOk(*session, u"SELECT OBJECT_NAME(1500000003), OBJECT_NAME(1500000004)")),
            Rows{"UQ_Code_Tag|NULL"});
  // SQLStatistics: the clustered key (type 1), then unique indexes before others, by name (type 3).
  RunOk(*session, u"CREATE INDEX AByCode ON People (Code)");
  Rows statistics;
  for (const std::vector<Value>& row : RunOk(*session, u"EXEC sp_statistics 'People'").rows)
    statistics.push_back(Masked(Cells({row[3], row[5], row[6], row[7], row[8]})));
  EXPECT_EQ(statistics, (Rows{"NULL|NULL|0|NULL|NULL", "0|PK__People__#|1|1|Id", "0|IX_Alias|3|1|Alias",
                              "0|UQ__People__#|3|1|Nick", "0|UQ_Code_Tag|3|1|Code", "0|UQ_Code_Tag|3|2|Tag",
                              "0|UQ_Mail|3|1|Mail", "1|AByCode|3|1|Code"}));
  statistics.clear();
  for (const std::vector<Value>& row : RunOk(*session, u"EXEC sp_statistics 'People', @is_unique = 'Y', "
                                                       u"@index_name = 'AByCode'").rows)
    statistics.push_back(Masked(Cells({row[3], row[5]})));
  EXPECT_EQ(statistics, Rows{"NULL|NULL"});
}

}  // namespace
}  // namespace quillmoor::server::testing
