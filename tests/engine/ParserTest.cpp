// The parser on its own: what it accepts, the errors it gives, and that no
// input makes it crash or run away.
#include <gtest/gtest.h>

#include <random>

#include "server/engine/Parser.h"

namespace quillmoor::server {
namespace {

TEST(ParserTest, StatementsSeparatedBySemicolonsLineBreaksOrNothing) {
  const char16_t* batches[] = {
      u"USE db; SELECT 1; SELECT 2",
      u"USE db\r\nSELECT 1\r\nSELECT 2\r\n",
      u"USE db SELECT 1 SELECT 2",
      u"USE [db] /* a /* nested */ comment */ SELECT 1 -- trailing\n;;SELECT 2;",
  };
  for (const char16_t* batch : batches) {
    ParseResult result = ParseBatch(batch);
    ASSERT_FALSE(result.error) << result.error->number;
    ASSERT_EQ(result.statements.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<UseStatement>(result.statements[0].body));
    EXPECT_EQ(std::get<UseStatement>(result.statements[0].body).database, u"db");
  }
}

TEST(ParserTest, NamesInEveryDelimitingAndPartCount) {
  struct Case {
    const char16_t* sql;
    const char16_t* database;
    const char16_t* table;
  };
  const Case cases[] = {
      {u"SELECT * FROM MyTable", u"", u"MyTable"},
      {u"SELECT * FROM \"My\"\"Table\"", u"", u"My\"Table"},
      {u"SELECT * FROM [My]]Table]", u"", u"My]Table"},
      {u"SELECT * FROM dbo.MyTable", u"", u"MyTable"},
      {u"SELECT * FROM MyDatabase.dbo.MyTable", u"MyDatabase", u"MyTable"},
      {u"SELECT * FROM MyDatabase..MyTable", u"MyDatabase", u"MyTable"},
      {u"select * from [\u0422\u0430\u0431\u043B\u0438\u0446\u0430]", u"", u"\u0422\u0430\u0431\u043B\u0438\u0446\u0430"},
  };
  for (const Case& c : cases) {
    ParseResult result = ParseBatch(c.sql);
    ASSERT_FALSE(result.error);
    const SelectStatement& select = std::get<SelectStatement>(result.statements.at(0).body);
    EXPECT_EQ(select.from->database, c.database);
    EXPECT_EQ(select.from->name, c.table);
  }
}

TEST(ParserTest, QuotedIdentifierOffMakesDoubleQuotesStrings) {
  ParseResult on = ParseBatch(u"INSERT INTO t (a) VALUES (\"x\")");
  const Expr& name = std::get<InsertStatement>(on.statements.at(0).body).rows[0][0];
  EXPECT_EQ(name.kind, Expr::Kind::Column);
  ParseResult off = ParseBatch(u"SET QUOTED_IDENTIFIER OFF INSERT INTO t (a) VALUES (\"x\")");
  ASSERT_FALSE(off.error);
  const Expr& text = std::get<InsertStatement>(off.statements.at(1).body).rows[0][0];
  EXPECT_EQ(text.kind, Expr::Kind::Literal);
  EXPECT_EQ(std::get<std::string>(text.value), "x");
}

TEST(ParserTest, CreateTableOfTheProgram) {
  ParseResult result = ParseBatch(
      u"CREATE TABLE \"MyTable\"\r\n(\r\nId INT IDENTITY(1,1) NOT NULL,\r\n\"FirstName\" NVARCHAR(50),\r\n"
      u"\"LastName\" NVARCHAR(50),\r\nDate DATETIME,\r\nPRIMARY KEY (Id)\r\n)\r\n");
  ASSERT_FALSE(result.error);
  const CreateTableStatement& table = std::get<CreateTableStatement>(result.statements.at(0).body);
  ASSERT_EQ(table.columns.size(), 4u);
  EXPECT_TRUE(table.columns[0].identity);
  EXPECT_EQ(table.columns[0].nullable, std::optional<bool>(false));
  EXPECT_EQ(table.columns[1].type.type, SqlType::NVarChar);
  EXPECT_EQ(table.columns[1].type.length, 50);
  EXPECT_FALSE(table.columns[1].nullable.has_value());
  EXPECT_EQ(table.columns[3].name, u"Date");
  EXPECT_EQ(table.columns[3].type.type, SqlType::DateTime);
  ASSERT_EQ(table.primaryKeys.size(), 1u);
  EXPECT_EQ(table.primaryKeys[0], std::vector<std::u16string>{u"Id"});
}

TEST(ParserTest, SyntaxErrorsNameWhereTheyAre) {
  struct Case {
    const char16_t* sql;
    int32_t number;
    const char16_t* text;
    int32_t line;
  };
  const Case cases[] = {
      {u"SELECT * FROM", 102, u"Incorrect syntax near 'FROM'.", 1},
      {u"CREATE TABLE t (\n", 102, u"Incorrect syntax near '('.", 1},
      {u"SELECT 1\nSELECT * FROM WHERE", 156, u"Incorrect syntax near the keyword 'WHERE'.", 2},
      {u"SELECT 'abc", 105, u"Unclosed quotation mark after the character string 'abc'.", 1},
      {u"SELECT 1 /* open", 113, u"Missing end comment mark '*/'.", 1},
      {u"SELECT [abc", 105, u"Unclosed quotation mark after the character string 'abc'.", 1},
      {u"CREATE TABLE t (a NVARCHAR(0))", 1001, u"Line 1: Length or precision specification 0 is invalid.", 1},
      {u"CREATE TABLE t (a NVARCHAR(4001))", 131,
       u"The size (4001) given to the column 'a' exceeds the maximum allowed for any data type (4000).", 1},
      {u"CREATE TABLE t (a FLOATY)", 2715, u"Column, parameter, or variable #1: Cannot find data type FLOATY.", 1},
  };
  for (const Case& c : cases) {
    ParseResult result = ParseBatch(c.sql);
    ASSERT_TRUE(result.error) << "accepted: " << std::string(c.sql, c.sql + std::char_traits<char16_t>::length(c.sql));
    EXPECT_EQ(result.error->number, c.number);
    EXPECT_EQ(result.error->text, c.text);
    EXPECT_EQ(result.error->line, c.line);
    EXPECT_TRUE(result.statements.empty());
  }
}

TEST(ParserTest, DeepNestingIsRefusedNotRecursedInto) {
  std::u16string deep = u"SELECT " + std::u16string(200'000, u'(') + u"1" + std::u16string(200'000, u')');
  ParseResult result = ParseBatch(deep);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->number, 191);
  std::u16string nots = u"SELECT 1 FROM t WHERE ";
  for (int i = 0; i < 100'000; ++i) nots += u"NOT ";
  nots += u"a = 1";
  EXPECT_EQ(ParseBatch(nots).error.value_or(Message{}).number, 191);
  std::u16string ifs;
  for (int i = 0; i < 100'000; ++i) ifs += u"IF 1 = 1 ";
  EXPECT_EQ(ParseBatch(ifs + u"SELECT 1").error.value_or(Message{}).number, 191);
}

TEST(ParserTest, ParameterDefinitionLists) {
  ParameterListResult list = ParseParameterDefinitions(u"@P1 NVARCHAR(17),@P2 DATETIME2, @n int OUTPUT");
  ASSERT_FALSE(list.error);
  ASSERT_EQ(list.parameters.size(), 3u);
  EXPECT_EQ(list.parameters[0].name, u"P1");
  EXPECT_EQ(list.parameters[0].type.length, 17);
  EXPECT_EQ(list.parameters[1].type.type, SqlType::DateTime2);
  EXPECT_TRUE(list.parameters[2].output);
  EXPECT_TRUE(ParseParameterDefinitions(u"").parameters.empty());
  EXPECT_TRUE(ParseParameterDefinitions(u"@a NVARCHAR(3) junk").error);
}

// Random texts built from the language's own pieces (and raw code units)
// must each give statements or an error with a number, never a crash.
TEST(ParserTest, AnyTextGivesStatementsOrANumberedError) {
  const std::u16string pieces[] = {
      u"SELECT ", u"FROM ", u"WHERE ", u"INSERT ", u"INTO ", u"VALUES ", u"CREATE ", u"TABLE ", u"DATABASE ",
      u"ON ", u"(", u")", u",", u";", u".", u"*", u"=", u"'", u"N'", u"\"", u"[", u"]", u"--", u"/*", u"*/",
      u"@P1 ", u"@@VERSION ", u"1 ", u"-", u"NVARCHAR(50) ", u"IDENTITY(1,1) ", u"PRIMARY KEY ", u"NOT NULL ",
      u"SET ", u"QUOTED_IDENTIFIER ", u"OFF ", u"EXEC ", u"USE ", u"x ", u"\r\n", u"\xD800", u"\U0001F600", std::u16string(1, u'\0'),
      u"ORDER BY ", u"COUNT(*) ", u"TOP 3 ", u"AND ", u"OR ", u"IS NULL ", u"DELETE ", u"UPDATE ", u"BEGIN TRAN ",
  };
  std::mt19937 random(12345);
  for (int round = 0; round < 20'000; ++round) {
    std::u16string text;
    int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      if (random() % 8 == 0) text += static_cast<char16_t>(random() % 0x10000);
      else text += pieces[random() % std::size(pieces)];
    }
    ParseResult result = ParseBatch(text, ParseOptions{random() % 2 == 0});
    if (result.error) {
      ASSERT_GT(result.error->number, 0);
      ASSERT_FALSE(result.error->text.empty());
      ASSERT_TRUE(result.statements.empty());
    }
  }
}

}  // namespace
}  // namespace quillmoor::server
