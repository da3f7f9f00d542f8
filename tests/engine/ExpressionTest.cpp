// Scalar expressions, predicates, variables, PRINT and TRUNCATE, checked
// against what SQL Server answers for the same text.
#include <string>

#include "EngineFixture.h"
#include "server/common/DateTime.h"
#include "server/common/Text.h"

namespace quillmoor::server::testing {
namespace {

class ExpressionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session,
          u"CREATE DATABASE X; USE X; CREATE TABLE W (Id INT IDENTITY(1,1) PRIMARY KEY, Name NVARCHAR(20), "
          u"Cs NVARCHAR(20) COLLATE Latin1_General_CS_AS, N INT, D DATETIME)");
    RunOk(*session, u"INSERT INTO W (Name, Cs, N, D) VALUES (N'bob', N'Bob', 1, '2024-01-05 15:04:05.123'), "
                    u"(N'Alice', N'alice', 2, NULL), (N'bert', N'BERT', NULL, '2024-02-29'), (N'Carol', N'carol', 3, NULL)");
  }

  std::unique_ptr<Session> session;
};

// A value as the test writes it: NULL, digits, the text, or yyyy-mm-dd hh:mi:ss.mmm.
std::string Shown(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  if (auto* w = std::get_if<std::u16string>(&v)) return ToUtf8(*w).value_or("?");
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  CivilTime c = ToCivil(std::get<Timestamp>(v));
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute,
                c.second, static_cast<int>(c.fraction / 10000));
  return text;
}

TEST_F(ExpressionTest, ExpressionsHaveSqlServersValuesTypesAndErrors) {
  struct Case {
    const char16_t* select;  // the text after SELECT
    const char* value;       // the first row's first value, as Shown writes it
    SqlType type;
    int32_t length;
    int32_t error;          // when not 0, the number of the first error instead
    const char* reference;  // what SQL Server does, and why
    size_t rows = 0;        // when not 0, how many rows come back
  };
  constexpr SqlType I = SqlType::Int, B = SqlType::BigInt, V = SqlType::VarChar, N = SqlType::NVarChar,
                    T = SqlType::DateTime;
  const Case cases[] = {
      {u"1 + 2 * 3", "7", I, 0, 0, "* binds tighter than +"},
      {u"(1 + 2) * 3", "9", I, 0, 0, "parentheses"},
      {u"2147483647 + 1", "", I, 0, 8115, "INT + INT is an INT: arithmetic overflow"},
      {u"CAST(2147483647 AS BIGINT) + 1", "2147483648", B, 0, 0, "BIGINT has precedence over INT"},
      {u"-7 / 2", "-3", I, 0, 0, "integer division truncates toward zero"},
      {u"-7 % 3", "-1", I, 0, 0, "the remainder takes the dividend's sign"},
      {u"1 / 0", "", I, 0, 8134, "divide by zero"},
      {u"5 % 0", "", I, 0, 8134, "modulo by zero is a division by zero"},
      {u"NULL / 0", "NULL", I, 0, 0, "NULL in, NULL out, before any division"},
      {u"'1' + 1", "2", I, 0, 0, "INT has precedence over VARCHAR: the text converts"},
      {u"'a' + 1", "", I, 0, 245, "conversion failed when converting the varchar value 'a' to int"},
      {u"'ab' + 'cd'", "abcd", V, 4, 0, "concatenation; VARCHAR(2) + VARCHAR(2) is VARCHAR(4)"},
      {u"N'ab' + 'c'", "abc", N, 3, 0, "NVARCHAR has precedence over VARCHAR"},
      {u"'a' + NULL", "NULL", V, 1, 0, "CONCAT_NULL_YIELDS_NULL is on"},
      {u"CAST(1 AS BIT) + CAST(1 AS BIT)", "", I, 0, 8117, "bit is invalid for the add operator"},
      {u"'a' - 'b'", "", I, 0, 8117, "varchar is invalid for the subtract operator"},
      {u"CAST('2024-01-31' AS DATETIME) + 1", "2024-02-01 00:00:00.000", T, 0, 0, "DATETIME + INT adds days"},
      {u"SYSDATETIME() + 1", "", I, 0, 206, "operand type clash: datetime2 is incompatible with int"},
      {u"CAST(12345 AS VARCHAR(3))", "*", V, 3, 0, "an INT too long for its VARCHAR is *"},
      {u"CAST(12345 AS NVARCHAR(3))", "", N, 3, 8115, "... and an overflow for NVARCHAR"},
      {u"CAST('abcdef' AS VARCHAR(3))", "abc", V, 3, 0, "CAST cuts a text to the target's length"},
      {u"CAST('abc' AS NVARCHAR)", "abc", N, 30, 0, "a text type without a length in CAST is 30 long"},
      {u"CAST(' 42 ' AS INT)", "42", I, 0, 0, "blanks around the digits are allowed"},
      {u"CAST('4x' AS INT)", "", I, 0, 245, "not a number"},
      {u"CAST(NULL AS INT)", "NULL", I, 0, 0, "a typed NULL"},
      {u"CAST(CAST('2024-01-05 13:00' AS DATETIME) AS INT)", "45295", I, 0, 0,
       "DATETIME to INT: days since 1900-01-01, from noon on rounded up"},
      {u"CAST(SYSDATETIME() AS INT)", "", I, 0, 529, "explicit conversion from datetime2 to int is not allowed"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME))", "Jan  5 2024  3:04PM", V, 30, 0,
       "style 0: mon dd yyyy hh:miAM"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 101)", "01/05/2024", V, 30, 0, "style 101"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 103)", "05/01/2024", V, 30, 0, "style 103"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 112)", "20240105", V, 30, 0, "style 112"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 120)", "2024-01-05 15:04:05", V, 30, 0,
       "style 120"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 121)", "2024-01-05 15:04:05.123", V, 30, 0,
       "style 121"},
      {u"CONVERT(VARCHAR, CAST('2024-01-05 15:04:05.123' AS DATETIME), 126)", "2024-01-05T15:04:05.123", V, 30, 0,
       "style 126"},
      {u"CONVERT(VARCHAR(8), CONVERT(DATETIME, '05/01/2024', 103), 112)", "20240105", V, 8, 0,
       "style 103 reads the day first"},
      {u"CONVERT(VARCHAR, GETDATE(), 99)", "", V, 30, 281, "99 is not a valid style"},
      {u"ISNULL(NULL, 'x')", "x", V, 1, 0, "the NULL constant takes the other argument's type"},
      {u"ISNULL(CAST(NULL AS VARCHAR(2)), 'abcd')", "ab", V, 2, 0, "ISNULL has its first argument's type"},
      {u"COALESCE(NULL, NULL, 3)", "3", I, 0, 0, "the first value that is not NULL"},
      {u"COALESCE(NULL, NULL)", "", I, 0, 4127, "at least one argument must not be the NULL constant"},
      {u"COALESCE(CAST(NULL AS VARCHAR(2)), N'xyz')", "xyz", N, 3, 0, "the type of highest precedence"},
      {u"LEN('ab  ')", "2", I, 0, 0, "trailing blanks are not counted"},
      {u"DATALENGTH(N'ab  ')", "8", I, 0, 0, "two bytes a character, blanks counted"},
      {u"DATALENGTH(CAST(1 AS BIGINT))", "8", I, 0, 0, "the storage size"},
      {u"LEFT('abcdef', 2) + RIGHT('abcdef', 2)", "abef", V, 12, 0, "LEFT and RIGHT keep the text's type"},
      {u"LEFT('abc', -1)", "", V, 3, 537, "invalid length parameter"},
      {u"SUBSTRING('abcdef', 2, 3)", "bcd", V, 6, 0, "from position 2, three characters"},
      {u"SUBSTRING('abcdef', 0, 3)", "ab", V, 6, 0, "a start before the text eats into the length"},
      {u"SUBSTRING(123, 1, 1)", "", V, 0, 8116, "int is invalid for argument 1 of substring"},
      {u"SUBSTRING('abc', 1)", "", V, 0, 174, "substring requires 3 arguments"},
      {u"UPPER(N'straße') + LOWER('ABC')", "STRAßEabc", N, 9, 0, "each character on its own; ß stays"},
      {u"'[' + LTRIM('  a ') + '|' + RTRIM(' a  ') + ']'", "[a | a]", V, 0, 0, "only blanks go"},
      {u"REPLACE('aBcb', 'b', 'x')", "axcx", V, 8000, 0, "found under the database's case-insensitive collation"},
      {u"CHARINDEX('c', 'abcabc', 4) * 10 + CHARINDEX('z', 'abc')", "60", I, 0, 0, "from position 4; 0 when absent"},
      {u"CASE WHEN 1 = 2 THEN 'a' WHEN 1 = 1 THEN 'bb' END", "bb", V, 2, 0, "searched CASE"},
      {u"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END", "two", V, 4, 0, "simple CASE"},
      {u"CASE WHEN 1 = 0 THEN 1 END", "NULL", I, 0, 0, "no ELSE: NULL"},
      {u"CASE WHEN 1 = 1 THEN 'x' ELSE 1 END", "", I, 0, 245, "the result type is INT, whichever branch is taken"},
      {u"CASE WHEN 1 = 1 THEN 1 ELSE 1 / 0 END", "1", I, 0, 0, "a branch not taken is not evaluated"},
      {u"CASE WHEN 'abc' LIKE 'A_C' AND 'a%c' LIKE 'a!%c' ESCAPE '!' AND 'abc' NOT LIKE 'a!%c' ESCAPE '!' "
       u"THEN 1 ELSE 0 END",
       "1", I, 0, 0, "LIKE: _ and case under the collation, ESCAPE"},
      {u"CASE WHEN 'b' LIKE '[a-c]' AND 'd' LIKE '[^a-c]' AND 'x1' LIKE '%[0-9]' THEN 1 ELSE 0 END", "1", I, 0, 0,
       "LIKE sets and ranges"},
      {u"CASE WHEN 'a' LIKE 'a' ESCAPE 'ab' THEN 1 END", "", I, 0, 506, "an escape must be one character"},
      {u"CASE WHEN 2 IN (1, 2) AND NOT 5 NOT BETWEEN 1 AND 10 AND NULL IS NULL THEN 1 ELSE 0 END", "1", I, 0, 0,
       "IN, NOT BETWEEN, IS NULL"},
      {u"CASE WHEN 4 NOT IN (1, NULL) THEN 1 ELSE 0 END", "0", I, 0, 0, "NOT IN a list with NULL is unknown"},
      {u"N + 1 FROM W WHERE Name = 'BOB'", "2", I, 0, 0, "a column in an expression"},
      {u"Name + N'/' + Cs FROM W WHERE N BETWEEN 2 AND 3 ORDER BY Id", "Alice/alice", N, 41, 0,
       "BETWEEN over a column, tested row by row"},
      {u"COUNT(*) FROM W WHERE Name LIKE 'B%'", "2", I, 0, 0, "LIKE under the column's case-insensitive collation"},
      {u"COUNT(*) FROM W WHERE Cs LIKE 'b%'", "0", I, 0, 0, "... and under a case-sensitive one"},
      {u"TOP 1 Id FROM W WHERE N + 0 IN (3, 2) ORDER BY Id DESC", "4", I, 0, 0, "TOP counts the rows that qualify"},
      {u"ISNULL(N, -1) FROM W WHERE LEN(Name) = 4", "-1", I, 0, 0, "functions over columns"},
      {u"CONVERT(VARCHAR(10), D, 103) FROM W WHERE D IS NOT NULL ORDER BY Id DESC", "29/02/2024", V, 10, 0,
       "CONVERT of a DATETIME column"},
      {u"Nope + 1 FROM W", "", I, 0, 207, "invalid column name"},
      {u"DISTINCT LEFT(Name, 1) + N'' FROM W WHERE Name LIKE N'b%'", "b", N, 21, 0,
       "DISTINCT over computed values: bob and bert give one row", 1},
      {u"SUM(N) * 10 + COUNT(N) FROM W", "63", I, 0, 0, "SUM and COUNT leave NULLs out"},
      {u"AVG(N) FROM W", "2", I, 0, 0, "AVG of INTs is an INT"},
      {u"MIN(Name) + N'<' + MAX(Name) FROM W", "Alice<Carol", N, 41, 0, "MIN and MAX under the column's collation"},
      {u"MAX(D) FROM W", "2024-02-29 00:00:00.000", T, 0, 0, "MAX keeps its argument's type"},
      {u"SUM(N) FROM W WHERE 1 = 0", "NULL", I, 0, 0, "SUM of no rows is NULL"},
      {u"COUNT(N) FROM W WHERE Name LIKE 'z%'", "0", I, 0, 0, "COUNT of no rows is 0"},
      {u"SUM(Name) FROM W", "", I, 0, 8117, "nvarchar is invalid for the sum operator"},
      {u"N, COUNT(*) FROM W GROUP BY N HAVING COUNT(*) > 0 ORDER BY N DESC", "3", I, 0, 0, "HAVING, ORDER BY a group"},
      {u"UPPER(LEFT(Name, 1)) FROM W GROUP BY Name HAVING MAX(N) >= 2 ORDER BY MAX(N)", "A", N, 20, 0,
       "expressions over a group and ORDER BY an aggregate"},
      {u"SUM(N) FROM W WHERE Name LIKE 'b%' GROUP BY Name ORDER BY 1 DESC", "1", I, 0, 0,
       "groups of the rows a LIKE chose"},
      {u"Name, SUM(N) FROM W GROUP BY N", "", N, 0, 8120, "a column outside the groups"},
      {u"SUM(COUNT(*)) FROM W", "", I, 0, 130, "an aggregate inside an aggregate"},
      {u"Id FROM W WHERE SUM(N) > 1", "", I, 0, 147, "an aggregate in WHERE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.select) + " -- " + c.reference);
    std::optional<RecordingSink> sink = RunSelectCase(*session, c.select, c.error);
    if (!sink) continue;
    if (c.rows) {
      EXPECT_EQ(sink->rows.size(), c.rows);
    }
    EXPECT_EQ(Shown(sink->rows[0][0]), c.value);
    EXPECT_EQ(sink->rowSets[0][0].type.type, c.type);
    if (c.length) {
      EXPECT_EQ(sink->rowSets[0][0].type.length, c.length);
    }
  }
}

TEST_F(ExpressionTest, VariablesPrintAndRowByRowStatements) {
  struct Case {
    const char16_t* batch;
    const char* value;  // the last row's first value, the PRINT text, or "" for neither
    int32_t error;
    const char* reference;
  };
  const Case cases[] = {
      {u"DECLARE @a INT = 5, @s NVARCHAR(3); SET @s = N'abcdef'; SELECT @s + CAST(@a * 2 AS NVARCHAR)", "abc10", 0,
       "a variable keeps its declared type and cuts a text to its length"},
      {u"DECLARE @n INT = 0; SELECT @n = N FROM W WHERE Name LIKE 'c%'; SELECT @n", "3", 0,
       "SELECT @v = column takes the row's value"},
      {u"DECLARE @d DATETIME = '2024-01-05'; SELECT @d + 1", "2024-01-06 00:00:00.000", 0, "DATETIME variable"},
      {u"DECLARE @t NVARCHAR(128); SELECT @t = name FROM sys.tables; SELECT @t", "W", 0,
       "SELECT @v = from a catalogue view"},
      {u"DECLARE @a INT; DECLARE @A INT", "", 134, "the name is declared already (names ignore case)"},
      {u"DECLARE @a INT; SELECT @a = 1, Id FROM W", "", 141, "assignment mixed with retrieval"},
      {u"SELECT 1; SET @zz = 1", "", 137, "an undeclared variable stops the whole batch before it runs"},
      {u"DECLARE @x INT = 1; SELECT @x / 0", "", 8134, "a value's error waits for its statement"},
      {u"PRINT N'Hello ' + CAST(42 AS NVARCHAR)", "Hello 42", 0, "PRINT sends an informational message"},
      {u"PRINT CAST('2024-01-05 15:04' AS DATETIME)", "Jan  5 2024  3:04PM", 0, "PRINT writes a DATETIME in style 0"},
      {u"UPDATE W SET N = N * 10 + LEN(Name) WHERE Name LIKE 'b%'; SELECT N FROM W WHERE Id = 1", "13", 0,
       "UPDATE computes each row's value from its own columns"},
      {u"DELETE FROM W WHERE LEN(Name) = 5; SELECT COUNT(*) FROM W", "2", 0, "DELETE with a computed WHERE"},
      {u"ALTER TABLE W ADD Extra NVARCHAR(5) COLLATE Latin1_General_CS_AS, More INT", "", 0, "ALTER TABLE ADD"},
      {u"UPDATE W SET Extra = N'Ab', More = N + 1 WHERE Id = 1; SELECT COUNT(*) FROM W WHERE Extra = N'ab'", "0", 0,
       "the added columns hold values and compare under their own collation"},
      {u"SELECT ISNULL(More, -1) FROM W WHERE Id = 3", "-1", 0, "rows there were hold NULL in an added column"},
      {u"ALTER TABLE W ADD Must INT NOT NULL", "", 4901, "a NOT NULL column needs an empty table"},
      {u"ALTER TABLE W ADD name INT", "", 2705, "column names are unique, without regard to case"},
      {u"TRUNCATE TABLE W; INSERT INTO W (Name) VALUES (N'new'); SELECT Id FROM W", "1", 0,
       "TRUNCATE TABLE removes every row and starts the identity again at its seed"},
  };
  for (const Case& c : cases) {
    RecordingSink sink = Run(*session, c.batch);
    SCOPED_TRACE(Printable(c.batch) + " -- " + c.reference);
    if (c.error) {
      ASSERT_FALSE(sink.errors.empty());
      EXPECT_EQ(sink.errors[0].number, c.error) << Printable(sink.errors[0].text);
      if (c.error == 137) {
        EXPECT_TRUE(sink.rows.empty());
      }
      continue;
    }
    for (const Message& e : sink.errors) ADD_FAILURE() << e.number << ": " << Printable(e.text);
    if (!sink.infos.empty()) {
      EXPECT_EQ(ToUtf8(sink.infos[0].text).value_or("?"), c.value);
      EXPECT_EQ(sink.infos[0].number, 0);
      EXPECT_EQ(sink.infos[0].severity, 0);
      continue;
    }
    if (std::string_view(c.value).empty()) continue;  // a statement without a result, done without error
    ASSERT_FALSE(sink.rows.empty());
    EXPECT_EQ(Shown(sink.rows.back()[0]), c.value);
  }
}

}  // namespace
}  // namespace quillmoor::server::testing
