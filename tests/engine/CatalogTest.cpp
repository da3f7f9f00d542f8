// The catalogue as drivers and browsing tools read it: the catalogue and
// server procedures, the sys and INFORMATION_SCHEMA views and the system
// functions, each a query with the rows it must give.
#include "EngineFixture.h"

#include <string>
#include <vector>

#include "server/common/Text.h"

namespace quillmoor::server::testing {
namespace {

// A row as "a|b|NULL|3": texts in UTF-8 without the blanks NCHAR pads them with.
std::string RowText(const std::vector<Value>& row, const std::vector<size_t>& columns) {
  std::string text;
  std::vector<size_t> shown = columns;
  if (shown.empty())
    for (size_t i = 0; i < row.size(); ++i) shown.push_back(i);
  for (size_t k = 0; k < shown.size(); ++k) {
    const Value& v = row.at(shown[k]);
    std::string cell = "NULL";
    if (auto* n = std::get_if<int64_t>(&v)) cell = std::to_string(*n);
    if (auto* w = std::get_if<std::u16string>(&v)) cell = ToUtf8(*w).value_or("?");
    if (auto* s = std::get_if<std::string>(&v)) cell = *s;
    if (std::holds_alternative<Timestamp>(v)) cell = "<time>";
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    text += (k ? "|" : "") + cell;
  }
  return text;
}

struct CatalogCase {
  std::u16string sql;
  std::vector<size_t> columns;  // the columns compared; empty: all
  std::vector<std::string> rows;
};

class CatalogTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Message error;
    session = engine->Connect(u"", &error, ClientIdentity{u"alice", u"bench", u"catalog-test"});
    ASSERT_TRUE(session);
    RunOk(*session,
          u"CREATE DATABASE Shop; USE Shop;"
          u"CREATE TABLE Item (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(40) NOT NULL, Added DATETIME2(3), "
          u"PRIMARY KEY (Id));"
          u"CREATE TABLE Item_Note (Body VARCHAR(MAX), Code NCHAR(4) COLLATE Latin1_General_CS_AS, Big BIGINT, "
          u"Done BIT CONSTRAINT DF_Done DEFAULT 0, At DATETIME);"
          u"INSERT INTO Item (Name) VALUES (N'Чай'), (N'茶')");
    idle = Connect(u"Shop");
  }
  std::unique_ptr<Session> session;
  std::unique_ptr<Session> idle;
};

TEST_F(CatalogTest, QueriesAndProceduresGiveTheCatalogue) {
  const std::vector<CatalogCase> cases = {
      // SQLTables: the user's tables, a LIKE pattern, the list of databases and a type filter.
      {u"EXEC sp_tables @table_owner = 'dbo'", {}, {"Shop|dbo|Item|TABLE|NULL", "Shop|dbo|Item_Note|TABLE|NULL"}},
      {u"EXEC sp_tables @table_name = 'Item[_]%'", {2}, {"Item_Note"}},
      {u"EXEC sp_tables @table_name = 'item_'", {}, {}},
      {u"EXEC sp_tables @table_name = '[^a-h]TEM%e', @table_owner = 'd_o'", {2}, {"Item_Note"}},
      {u"EXEC sp_tables @table_name = 'Item', @fUsePattern = 0", {2}, {"Item"}},
      {u"EXEC sp_tables @table_name = 'It%', @fUsePattern = 0", {}, {}},
      {u"EXEC sp_tables '', '', '%'", {}, {"master|NULL|NULL|NULL|NULL", "Shop|NULL|NULL|NULL|NULL"}},
      {u"EXEC sp_tables @table_name = '%', @table_type = '''VIEW'''", {1, 2},
       {"INFORMATION_SCHEMA|COLUMNS", "INFORMATION_SCHEMA|KEY_COLUMN_USAGE", "INFORMATION_SCHEMA|SCHEMATA",
        "INFORMATION_SCHEMA|TABLE_CONSTRAINTS", "INFORMATION_SCHEMA|TABLES"}},
      // A name is a value to compare, never SQL: this one matches nothing and harms nothing.
      {u"EXEC sp_tables @table_name = 'Item'' OR 1=1 --'", {}, {}},
      // SQLColumns, with every type the engine stores.
      {u"EXEC sp_columns @table_name = 'Item%', @ODBCVer = 3", {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17},
       {"Item|Id|4|int identity|10|4|0|10|0|4|NULL|NULL|1|NO",
        "Item|Name|-9|nvarchar|40|80|NULL|NULL|0|-9|NULL|80|2|NO",
        "Item|Added|93|datetime2|23|16|3|NULL|1|9|3|NULL|3|YES",
        "Item_Note|Body|12|varchar|2147483647|2147483647|NULL|NULL|1|12|NULL|2147483647|1|YES",
        "Item_Note|Code|-8|nchar|4|8|NULL|NULL|1|-8|NULL|8|2|YES",
        "Item_Note|Big|-5|bigint|19|8|0|10|1|-5|NULL|NULL|3|YES",
        "Item_Note|Done|-7|bit|1|1|NULL|NULL|1|-7|NULL|NULL|4|YES",
        "Item_Note|At|93|datetime|23|16|3|NULL|1|9|3|NULL|5|YES"}},
      {u"EXEC sp_columns 'Item', @column_name = 'A%'", {3, 4}, {"Added|11"}},
      // SQLPrimaryKeys, SQLStatistics, SQLSpecialColumns.
      {u"EXEC sp_pkeys 'Item'", {0, 1, 2, 3, 4}, {"Shop|dbo|Item|Id|1"}},
      {u"EXEC sp_statistics 'Item'", {2, 3, 6, 7, 8, 9, 10},
       {"Item|NULL|0|NULL|NULL|NULL|2", "Item|0|1|1|Id|A|2"}},
      {u"EXEC sp_statistics 'Item_Note'", {2, 3, 6, 10}, {"Item_Note|NULL|0|0"}},
      {u"EXEC sp_special_columns 'Item', @ODBCVer = 3", {}, {"1|Id|4|int identity|10|4|0|1"}},
      {u"EXEC sp_special_columns 'Item', @col_type = 'V'", {}, {}},
      // SQLGetTypeInfo: DATETIME2 before DATETIME, so that a client sends every fraction digit;
      // the older catalogue offers DATETIME2 as text, after NVARCHAR.
      {u"EXEC sp_datatype_info_100 93, @ODBCVer = 3", {0, 1, 2, 3, 5, 13, 14, 15, 16},
       {"datetime2|93|27|'|scale|0|7|9|3", "datetime|93|23|'|NULL|3|3|9|3", "smalldatetime|93|16|'|NULL|0|0|9|3"}},
      {u"EXEC sp_datatype_info -9", {0, 1, 2, 15}, {"nvarchar|-9|4000|-9", "date|-9|10|-9", "datetime2|-9|27|-9", "time|-9|16|-9"}},
      {u"EXEC sp_datatype_info_90 93, 3", {0, 1, 2}, {"datetime|93|23", "smalldatetime|93|16"}},
      {u"EXEC sp_datatype_info 4", {0, 1, 2, 6, 11, 17, 19}, {"int|4|10|1|0|10|7", "int identity|4|10|0|1|10|7"}},
      {u"EXEC sp_datatype_info_100 12", {0, 1, 2, 3, 4, 5}, {"varchar|12|8000|'|'|max length"}},
      // SQLProcedures and the server's own description.
      {u"EXEC sp_stored_procedures 'sp_s%'", {1, 2, 7},
       {"sys|sp_server_info;1|2", "sys|sp_special_columns;1|2", "sys|sp_sproc_columns;1|2",
        "sys|sp_sproc_columns_100;1|2", "sys|sp_statistics;1|2", "sys|sp_stored_procedures;1|2"}},
      // SQLProcedureColumns: the return value, then the formals with their declared types.
      {u"EXEC sp_sproc_columns 'sp_pkeys', @ODBCVer = 3", {2, 3, 4, 5, 6, 7, 8, 11, 17, 18},
       {"sp_pkeys;1|@RETURN_VALUE|5|4|int|10|4|0|0|NO", "sp_pkeys;1|@table_name|1|-9|nvarchar|128|256|1|1|YES",
        "sp_pkeys;1|@table_owner|1|-9|nvarchar|128|256|1|2|YES",
        "sp_pkeys;1|@table_qualifier|1|-9|nvarchar|128|256|1|3|YES"}},
      {u"EXEC sp_sproc_columns_100 'sp_prep%', @column_name = '@h%'", {2, 3, 4, 17}, {"sp_prepare;1|@handle|2|1",
        "sp_prepexec;1|@handle|2|1"}},
      {u"EXEC sp_sproc_columns 'sp_who2', @column_name = '@%'", {3, 5, 6, 7},
       {"@RETURN_VALUE|4|int|10", "@loginame|-9|nvarchar|128"}},
      // SQLTablePrivileges and SQLColumnPrivileges: the owner holds every right and may grant it.
      {u"EXEC sp_table_privileges 'Item%'", {2, 3, 4, 5, 6},
       {"Item|dbo|dbo|DELETE|YES", "Item|dbo|dbo|INSERT|YES", "Item|dbo|dbo|REFERENCES|YES",
        "Item|dbo|dbo|SELECT|YES", "Item|dbo|dbo|UPDATE|YES", "Item_Note|dbo|dbo|DELETE|YES",
        "Item_Note|dbo|dbo|INSERT|YES", "Item_Note|dbo|dbo|REFERENCES|YES", "Item_Note|dbo|dbo|SELECT|YES",
        "Item_Note|dbo|dbo|UPDATE|YES"}},
      {u"EXEC sp_table_privileges 'Item', @fUsePattern = 0, @table_owner = 'sys'", {}, {}},
      {u"EXEC sp_column_privileges 'Item_Note', @column_name = 'B%'", {0, 1, 2, 3, 6, 7},
       {"Shop|dbo|Item_Note|Big|INSERT|YES", "Shop|dbo|Item_Note|Big|REFERENCES|YES",
        "Shop|dbo|Item_Note|Big|SELECT|YES", "Shop|dbo|Item_Note|Big|UPDATE|YES",
        "Shop|dbo|Item_Note|Body|INSERT|YES", "Shop|dbo|Item_Note|Body|REFERENCES|YES",
        "Shop|dbo|Item_Note|Body|SELECT|YES", "Shop|dbo|Item_Note|Body|UPDATE|YES"}},
      {u"EXEC sp_column_privileges 'Item%'", {}, {}},
      // The newer drivers' SQLColumns: sp_columns' columns, then flags and type names before SS_DATA_TYPE.
      {u"EXEC sp_columns_100 'Item', @ODBCVer = 3, @fUsePattern = 1", {3, 4, 17, 18, 21, 28},
       {"Id|4|NO|0|1|NULL", "Name|-9|NO|0|0|NULL", "Added|93|YES|0|0|NULL"}},
      {u"EXEC sp_columns_90 'Item_Note', @column_name = 'Bo%'", {3, 4, 17, 24}, {"Body|12|YES|NULL"}},
      {u"EXEC sp_server_info 2", {}, {"2|DBMS_VER|Microsoft SQL Server 2019 - 15.0.2000.0"}},
      {u"EXEC sp_server_info 18", {}, {"18|COLLATION_SEQ|charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52"}},
      {u"EXEC sp_databases", {0, 2}, {"master|NULL", "Shop|NULL"}},
      {u"EXEC sp_helpdb", {0, 3, 6}, {"master|1|150", "Shop|5|150"}},
      {u"EXEC sp_who", {0, 2, 3, 4, 6, 7},
       {"51|runnable|alice|bench|Shop|SELECT", "52|sleeping|||Shop|AWAITING COMMAND"}},
      {u"EXEC sp_who 'active'", {0}, {"51"}},
      {u"EXEC sp_who2", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12},
       {"51|RUNNABLE|alice|bench|  .|Shop|SELECT|0|0|catalog-test|51|0",
        "52|sleeping|||  .|Shop|AWAITING COMMAND|0|0||52|0"}},
      {u"EXEC sp_who2 '52'", {0, 6}, {"52|AWAITING COMMAND"}},
      // The catalogue views, read with WHERE and ORDER BY as any table.
      {u"SELECT name, database_id, compatibility_level, state_desc FROM sys.databases", {},
       {"master|1|150|ONLINE", "Shop|5|150|ONLINE"}},
      {u"SELECT name, schema_id FROM sys.schemas WHERE name = 'SYS'", {}, {"sys|4"}},
      {u"SELECT name, type, type_desc FROM sys.objects WHERE type = 'U' ORDER BY name DESC", {},
       {"Item_Note|U|USER_TABLE", "Item|U|USER_TABLE"}},
      {u"SELECT type_desc FROM sys.objects WHERE parent_object_id = OBJECT_ID('Item')", {},
       {"PRIMARY_KEY_CONSTRAINT"}},
      {u"SELECT name, max_column_id_used FROM sys.tables", {}, {"Item|3", "Item_Note|5"}},
      {u"SELECT name, system_type_id, max_length, precision, scale, is_nullable, is_identity FROM sys.columns "
       u"WHERE object_id = OBJECT_ID('Item')",
       {},
       {"Id|56|4|10|0|0|1", "Name|231|80|0|0|0|0", "Added|42|7|23|3|1|0"}},
      {u"SELECT name, collation_name FROM sys.columns WHERE object_id = OBJECT_ID('Item_Note') AND "
       u"collation_name IS NOT NULL",
       {},
       {"Body|SQL_Latin1_General_CP1_CI_AS", "Code|Latin1_General_CS_AS"}},
      {u"SELECT name, system_type_id, max_length FROM sys.types WHERE name = 'datetime2' OR name = 'varchar'", {},
       {"varchar|167|8000", "datetime2|42|8"}},
      {u"SELECT object_id, index_id, type_desc, is_primary_key FROM sys.indexes", {},
       {"1|1|CLUSTERED|1", "2|0|HEAP|0"}},
      {u"SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES", {},
       {"Shop|dbo|Item|BASE TABLE", "Shop|dbo|Item_Note|BASE TABLE"}},
      {u"SELECT COLUMN_NAME, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, "
       u"NUMERIC_PRECISION, DATETIME_PRECISION, CHARACTER_SET_NAME FROM INFORMATION_SCHEMA.COLUMNS "
       u"WHERE TABLE_NAME = 'Item_Note' ORDER BY COLUMN_NAME",
       {},
       {"At|YES|datetime|NULL|NULL|NULL|3|NULL", "Big|YES|bigint|NULL|NULL|19|NULL|NULL",
        "Body|YES|varchar|-1|-1|NULL|NULL|iso_1", "Code|YES|nchar|4|8|NULL|NULL|UNICODE",
        "Done|YES|bit|NULL|NULL|NULL|NULL|NULL"}},
      {u"SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE", {},
       {"Item|Id|1"}},
      {u"SELECT TABLE_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS", {}, {"Item|PRIMARY KEY"}},
      // DEFAULT constraints, with the text SQL Server keeps for them.
      {u"SELECT name, OBJECT_NAME(parent_object_id), parent_column_id, definition, is_system_named "
       u"FROM sys.default_constraints",
       {},
       {"DF_Done|Item_Note|4|((0))|0"}},
      {u"SELECT name, type, type_desc FROM sys.objects WHERE parent_object_id = OBJECT_ID('Item_Note')", {},
       {"DF_Done|D|DEFAULT_CONSTRAINT"}},
      {u"SELECT name, OBJECT_NAME(default_object_id) FROM sys.columns WHERE default_object_id <> 0", {},
       {"Done|DF_Done"}},
      {u"SELECT COLUMN_NAME, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_DEFAULT IS NOT NULL", {},
       {"Done|((0))"}},
      {u"EXEC sp_columns 'Item_Note', @column_name = 'Do%'", {3, 12}, {"Done|((0))"}},
      {u"EXEC sp_helptext 'DF_Done'", {}, {"((0))"}},
      {u"SELECT TOP 2 SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA", {}, {"dbo", "guest"}},
      {u"SELECT name FROM master.sys.tables", {}, {}},
      // The system functions.
      {u"SELECT DB_ID(), DB_ID('master'), DB_ID('nowhere'), DB_NAME(5), DB_NAME(2)", {}, {"5|1|NULL|Shop|NULL"}},
      {u"SELECT OBJECT_NAME(OBJECT_ID('Shop.dbo.[Item_Note]')), OBJECT_NAME(OBJECT_ID('sys.tables')), "
       u"OBJECT_ID('Item', 'U'), OBJECT_ID('Item', 'V'), OBJECT_ID('Missing'), OBJECT_ID('nowhere..Item')",
       {},
       {"Item_Note|tables|1|NULL|NULL|NULL"}},
      {u"SELECT USER_NAME(), USER_NAME(4), SUSER_SNAME(), HOST_NAME(), APP_NAME()", {},
       {"dbo|sys|alice|bench|catalog-test"}},
      {u"SELECT SERVERPROPERTY('ProductVersion'), SERVERPROPERTY('EngineEdition'), SERVERPROPERTY('Collation'), "
       u"SERVERPROPERTY('nonsense')",
       {},
       {"15.0.2000.0|4|SQL_Latin1_General_CP1_CI_AS|NULL"}},
      {u"SELECT @@MAX_PRECISION, @@MICROSOFTVERSION", {}, {"38|251660240"}},
      {u"SELECT DATABASEPROPERTYEX('Shop', 'Collation'), DATABASEPROPERTYEX(DB_NAME(), 'Status'), "
       u"DATABASEPROPERTYEX('nowhere', 'Status'), DATABASEPROPERTYEX('Shop', 'nonsense')",
       {},
       {"SQL_Latin1_General_CP1_CI_AS|ONLINE|NULL|NULL"}},
      // Last, as it makes a database of its own.
      {u"CREATE DATABASE Cased COLLATE Latin1_General_CS_AS; SELECT DATABASEPROPERTYEX('cased', 'Collation'), "
       u"DATABASEPROPERTYEX('master', 'Recovery'), DATABASEPROPERTYEX('Shop', 'Updateability'), "
       u"DATABASEPROPERTYEX('Shop', 'UserAccess'), DATABASEPROPERTYEX('Shop', 'Version'), DATABASEPROPERTYEX(NULL, 'Status')",
       {},
       {"Latin1_General_CS_AS|SIMPLE|READ_WRITE|MULTI_USER|904|NULL"}},
  };
  for (const CatalogCase& c : cases) {
    RecordingSink sink = RunOk(*session, c.sql);
    std::vector<std::string> rows;
    for (const std::vector<Value>& row : sink.rows) rows.push_back(RowText(row, c.columns));
    EXPECT_EQ(rows, c.rows) << Printable(c.sql);
  }
}

TEST_F(CatalogTest, WrongCallsGetSqlServersErrors) {
  const std::vector<std::pair<std::u16string, int32_t>> cases = {
      {u"SELECT name FROM sys.nothing", 208},
      {u"INSERT INTO sys.tables (name) VALUES ('x')", 259},
      {u"DELETE FROM INFORMATION_SCHEMA.TABLES", 259},
      {u"EXEC sp_helpdb 'Nowhere'", 15010},
      {u"EXEC sp_columns 'Item', @table_qualifier = 'master'", 15250},
      {u"EXEC sp_tables @nonsense = 1", 8145},
      {u"EXEC sp_pkeys", 201},
      {u"EXEC sp_no_such_thing", 2812},
      {u"SELECT DATABASEPROPERTYEX('Shop')", 174},
      {u"EXEC sp_helptext 'Item'", 15197},
      {u"EXEC sp_helptext 'dbo.Nowhere'", 15009},
      {u"EXEC sp_helptext 'master.dbo.Item'", 15250},
      {u"EXEC sp_table_privileges", 201},
      {u"EXEC sp_sproc_columns @nonsense = 1", 8145},
  };
  for (const auto& [sql, number] : cases) {
    RecordingSink sink = Run(*session, sql);
    ASSERT_EQ(sink.errors.size(), 1u) << Printable(sql);
    EXPECT_EQ(sink.errors[0].number, number) << Printable(sql);
  }
  EXPECT_EQ(RunOk(*session, u"SELECT name FROM sys.tables").rows.size(), 2u);
}

// ODBC drivers call a catalogue procedure of another database by prefixing
// it (MyDb..sp_tables), and so may a batch; the call describes that database.
TEST_F(CatalogTest, ADatabasePrefixChoosesTheDatabaseDescribed) {
  auto master = Connect();
  RecordingSink sink = Call(*master, u"[Shop]..sp_tables", {Text(u"@table_name", u"Item")});
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(RowText(sink.rows[0], {0, 1, 2}), "Shop|dbo|Item");
  EXPECT_EQ(master->CurrentDatabase(), u"master");
  EXPECT_EQ(Call(*master, u"Nowhere..sp_tables", {}).errors.at(0).number, 911);
  RecordingSink batch = RunOk(*master, u"EXEC Shop..sp_pkeys 'Item'");
  ASSERT_EQ(batch.rows.size(), 1u);
  EXPECT_EQ(RowText(batch.rows[0], {0, 2, 3}), "Shop|Item|Id");
}

}  // namespace
}  // namespace quillmoor::server::testing
