// The numeric, binary, UNIQUEIDENTIFIER and date and time types: their
// literals, conversions, precedence, arithmetic and errors, and their values
// stored in a table, read back, ordered and compared, against what SQL
// Server answers for the same text.
#include <cstdio>
#include <string>

#include "EngineFixture.h"
#include "server/common/DateTime.h"
#include "server/common/Text.h"

namespace quillmoor::server::testing {
namespace {

class TypesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE X; USE X");
  }

  std::unique_ptr<Session> session;
};

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    out += pair;
  }
  return out;
}

// A value as the test writes it: NULL, digits, an exact number with its
// scale's digits, a double to 17 digits, 0x and bytes, a UNIQUEIDENTIFIER's
// bytes in wire order, yyyy-mm-dd hh:mi:ss.fffffff.
std::string Shown(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  if (auto* w = std::get_if<std::u16string>(&v)) return ToUtf8(*w).value_or("?");
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* x = std::get_if<double>(&v)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *x);
    return text;
  }
  if (auto* d = std::get_if<Decimal>(&v)) {
    unsigned __int128 m = d->unscaled < 0 ? -static_cast<unsigned __int128>(d->unscaled) : d->unscaled;
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
      m /= 10;
    } while (m);
    while (digits.size() <= d->scale) digits.insert(digits.begin(), '0');
    if (d->scale) digits.insert(digits.end() - d->scale, '.');
    return (d->unscaled < 0 ? "-" : "") + digits;
  }
  if (auto* b = std::get_if<Bytes>(&v)) return "0x" + Hex(b->data(), b->size());
  if (auto* g = std::get_if<Guid>(&v)) return "guid " + Hex(g->bytes.data(), 16);
  CivilTime c = ToCivil(std::get<Timestamp>(v));
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%07d", c.year, c.month, c.day, c.hour, c.minute,
                c.second, static_cast<int>(c.fraction));
  return text;
}

TEST_F(TypesTest, LiteralsConversionsAndArithmeticHaveSqlServersValuesTypesAndErrors) {
  struct Case {
    const char16_t* select;  // the text after SELECT
    const char* value;       // the first value, as Shown writes it
    SqlType type;
    int32_t length;  // precision of DECIMAL and NUMERIC, length of texts and bytes (0: not checked)
    uint8_t scale;
    int32_t error;  // when not 0, the number of the first error instead
    const char* reference;
  };
  using T = SqlType;
  const Case cases[] = {
      {u"1.5", "1.5", T::Numeric, 2, 1, 0, "a decimal literal is NUMERIC of its digits"},
      {u"0.05", "0.05", T::Numeric, 2, 2, 0, "leading zeros are no digits; the precision holds the scale"},
      {u"1e3", "1000", T::Float, 0, 0, 0, "an exponent makes a FLOAT"},
      {u"9223372036854775807", "9223372036854775807", T::BigInt, 0, 0, 0, "BIGINT's largest value as a literal"},
      {u"9223372036854775808", "9223372036854775808", T::Numeric, 19, 0, 0, "beyond BIGINT: NUMERIC"},
      {u"CAST('-9223372036854775808' AS BIGINT)", "-9223372036854775808", T::BigInt, 0, 0, 0, "BIGINT's smallest"},
      {u"1.5 + 2.25", "3.75", T::Numeric, 4, 2, 0, "+: scale max(s1,s2), precision max(p1-s1,p2-s2)+s+1"},
      {u"1 + 1.5", "2.5", T::Numeric, 12, 1, 0, "INT is DECIMAL(10,0) beside a DECIMAL"},
      {u"10 / 4.0", "2.500000", T::Numeric, 17, 6, 0, "/: scale max(6, s1+p2+1)"},
      {u"CAST(1 AS DECIMAL(38,0)) / 3", "0.333333", T::Decimal, 38, 6, 0, "past 38 digits the scale falls to 6"},
      {u"CAST(1.5 AS DECIMAL(38,10)) * CAST(2 AS DECIMAL(38,10))", "3.000000", T::Decimal, 38, 6, 0,
       "*: precision p1+p2+1 capped at 38"},
      {u"CAST('99999999999999999999999999999999999999' AS DECIMAL(38,0)) + 1", "", T::Decimal, 0, 0, 8115,
       "arithmetic overflow converting expression to data type numeric"},
      {u"-CAST(1.5 AS DECIMAL(3,1))", "-1.5", T::Decimal, 3, 1, 0, "negation"},
      {u"'1.5' + 1.5", "3.0", T::Numeric, 3, 1, 0, "the text converts to the NUMERIC it meets"},
      {u"CAST(1.5 AS DECIMAL(5,2)) / 0", "", T::Decimal, 0, 0, 8134, "divide by zero"},
      {u"CAST('12.345' AS DECIMAL(5,2))", "12.35", T::Decimal, 5, 2, 0, "text rounds to the scale"},
      {u"CAST(-12.345 AS DECIMAL(5,2))", "-12.35", T::Decimal, 5, 2, 0, "half away from zero"},
      {u"CAST(123.4 AS DECIMAL(3,1))", "", T::Decimal, 0, 0, 8115, "too many digits before the point"},
      {u"CAST('abc' AS DECIMAL(5,2))", "", T::Decimal, 0, 0, 8114, "error converting data type varchar to numeric"},
      {u"CAST(12.9 AS INT)", "12", T::Int, 0, 0, 0, "DECIMAL to INT truncates"},
      {u"CAST(CAST(12.5 AS MONEY) AS INT)", "13", T::Int, 0, 0, 0, "MONEY to INT rounds"},
      {u"CAST('$1,234.5' AS MONEY)", "1234.5000", T::Money, 0, 4, 0, "MONEY reads a currency sign and separators"},
      {u"CAST('x' AS MONEY)", "", T::Money, 0, 0, 235, "cannot convert a char value to money"},
      {u"CAST(1.5 AS MONEY) * 2", "3.0000", T::Money, 0, 4, 0, "MONEY beats INT"},
      {u"CAST(CAST(1234.5 AS MONEY) AS VARCHAR(20))", "1234.50", T::VarChar, 20, 0, 0, "MONEY as text: two digits"},
      {u"CONVERT(VARCHAR(20), CAST(1234.5 AS MONEY), 1)", "1,234.50", T::VarChar, 20, 0, 0, "style 1: separators"},
      {u"CAST(1 AS TINYINT) + 255", "256", T::Int, 0, 0, 0, "TINYINT + INT is an INT"},
      {u"CAST(1 AS SMALLINT) + CAST(1 AS TINYINT)", "2", T::SmallInt, 0, 0, 0, "SMALLINT beats TINYINT"},
      {u"CAST(300 AS TINYINT)", "", T::TinyInt, 0, 0, 220, "arithmetic overflow for data type tinyint"},
      {u"CAST(-1 AS TINYINT)", "", T::TinyInt, 0, 0, 220, "TINYINT has no sign"},
      {u"CAST(40000 AS SMALLINT)", "", T::SmallInt, 0, 0, 220, "beyond SMALLINT"},
      {u"CAST(1 AS FLOAT) / 3", "0.33333333333333331", T::Float, 0, 0, 0, "FLOAT division"},
      {u"CAST(0.1 AS REAL)", "0.10000000149011612", T::Real, 0, 0, 0, "REAL keeps a float's 24 bits"},
      {u"CAST(1 AS REAL) + 1.5", "2.5", T::Real, 0, 0, 0, "REAL beats DECIMAL"},
      {u"CAST(1.5 AS FLOAT) % 1", "", T::Float, 0, 0, 8117, "float is invalid for the modulo operator"},
      {u"CAST('abc' AS FLOAT)", "", T::Float, 0, 0, 8114, "error converting data type varchar to float"},
      {u"CAST(1234567.0E0 AS VARCHAR(20))", "1.23457e+006", T::VarChar, 20, 0, 0, "six digits, then an exponent"},
      {u"0x0102", "0x0102", T::VarBinary, 2, 0, 0, "a binary literal is VARBINARY of its bytes"},
      {u"0x", "0x", T::VarBinary, 1, 0, 0, "no digits: no bytes"},
      {u"CAST(0x41 AS VARCHAR(5))", "A", T::VarChar, 5, 0, 0, "bytes reinterpreted as text"},
      {u"CAST(258 AS BINARY(4))", "0x00000102", T::Binary, 4, 0, 0, "an INT's four bytes, big-endian"},
      {u"CAST(0x0102 AS INT)", "258", T::Int, 0, 0, 0, "and back"},
      {u"CAST('ab' AS VARBINARY(4))", "0x6162", T::VarBinary, 4, 0, 0, "a text's bytes"},
      {u"CAST(0x0102 AS BINARY(4))", "0x01020000", T::Binary, 4, 0, 0, "BINARY pads with zeros"},
      {u"0x0102 + 0x03", "0x010203", T::VarBinary, 3, 0, 0, "+ joins bytes"},
      {u"CAST(1.5 AS FLOAT) + 0x01", "", T::Float, 0, 0, 206, "no conversion between binary and float"},
      {u"CAST('6F9619FF-8B86-D011-B42D-00C04FC964FF' AS UNIQUEIDENTIFIER)", "guid FF19966F868B11D0B42D00C04FC964FF",
       T::UniqueIdentifier, 0, 0, 0, "the first three groups little-endian"},
      {u"CAST(CAST('{6f9619ff-8b86-d011-b42d-00c04fc964ff}' AS UNIQUEIDENTIFIER) AS NVARCHAR(36))",
       "6F9619FF-8B86-D011-B42D-00C04FC964FF", T::NVarChar, 36, 0, 0, "braces read, upper case written"},
      {u"CAST('nope' AS UNIQUEIDENTIFIER)", "", T::UniqueIdentifier, 0, 0, 8169, "not a uniqueidentifier"},
      {u"CAST(1 AS UNIQUEIDENTIFIER)", "", T::UniqueIdentifier, 0, 0, 529, "explicit conversion not allowed"},
      {u"CASE WHEN CAST('00000000-0000-0000-0000-010000000000' AS UNIQUEIDENTIFIER) > "
       u"CAST('FF000000-0000-0000-0000-000000000000' AS UNIQUEIDENTIFIER) THEN 1 ELSE 0 END",
       "1", T::Int, 0, 0, 0, "the last group is the most significant"},
      {u"CAST('2024-02-29 13:45:10' AS DATE)", "2024-02-29 00:00:00.0000000", T::Date, 0, 0, 0, "DATE drops the time"},
      {u"CAST(CAST('2024-02-29' AS DATE) AS VARCHAR(20))", "2024-02-29", T::VarChar, 20, 0, 0, "DATE as text"},
      {u"CONVERT(VARCHAR(10), CAST('2024-02-29' AS DATE), 103)", "29/02/2024", T::VarChar, 10, 0, 0, "DATE in a date style"},
      {u"CONVERT(VARCHAR(10), CAST('2024-02-29' AS DATE), 112)", "20240229", T::VarChar, 10, 0, 0, "DATE as yyyymmdd"},
      {u"CAST('13:45:10.1234567' AS TIME(3))", "0001-01-01 13:45:10.1230000", T::Time, 0, 3, 0, "TIME(3) rounds"},
      {u"CAST(CAST('13:45:10.1234567' AS TIME(3)) AS VARCHAR(20))", "13:45:10.123", T::VarChar, 20, 0, 0,
       "TIME as text with its scale's digits"},
      {u"CAST(CAST('13:45:10' AS TIME) AS DATETIME)", "1900-01-01 13:45:10.0000000", T::DateTime, 0, 3, 0,
       "a TIME on 1900-01-01"},
      {u"CAST(CAST('2024-02-29' AS DATE) AS TIME)", "", T::Time, 0, 0, 529, "DATE and TIME have nothing in common"},
      {u"CAST('2024-01-01 10:00:29.999' AS SMALLDATETIME)", "2024-01-01 10:01:00.0000000", T::SmallDateTime, 0, 0, 0,
       "29.999 seconds round up to the minute"},
      {u"CAST('2024-01-01 10:00:29.998' AS SMALLDATETIME)", "2024-01-01 10:00:00.0000000", T::SmallDateTime, 0, 0, 0,
       "29.998 round down"},
      {u"CAST('2080-01-01' AS SMALLDATETIME)", "", T::SmallDateTime, 0, 0, 242, "beyond 2079-06-06"},
      {u"CAST(1 AS SMALLDATETIME)", "1900-01-02 00:00:00.0000000", T::SmallDateTime, 0, 0, 0, "a number of days"},
      {u"CAST(1 AS DATE)", "", T::Date, 0, 0, 529, "DATE takes no number"},
      {u"CAST('2024-01-01' AS DATE) + 1", "", T::Date, 0, 0, 206, "operand type clash"},
      {u"CASE WHEN CAST(2 AS TINYINT) > 1.5 THEN 1 ELSE 0 END", "1", T::Int, 0, 0, 0, "numbers compare as numbers"},
      {u"CASE WHEN 1.5 = 1.50 THEN 1 ELSE 0 END", "1", T::Int, 0, 0, 0, "whatever their scales"},
      {u"DATALENGTH(CAST(1 AS DECIMAL(5,0)))", "5", T::Int, 0, 0, 0, "a DECIMAL of up to 9 digits takes 5 bytes"},
      {u"DATALENGTH(0x010203)", "3", T::Int, 0, 0, 0, "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.select) + " -- " + c.reference);
    std::optional<RecordingSink> sink = RunSelectCase(*session, c.select, c.error);
    if (!sink) continue;
    EXPECT_EQ(Shown(sink->rows[0][0]), c.value);
    EXPECT_EQ(sink->rowSets[0][0].type.type, c.type);
    if (c.length) {
      EXPECT_EQ(sink->rowSets[0][0].type.length, c.length);
    }
    EXPECT_EQ(sink->rowSets[0][0].type.scale, c.scale);
  }
}

TEST_F(TypesTest, EveryTypeIsStoredReadBackOrderedAndCompared) {
  RunOk(*session,
        u"CREATE TABLE T (Id INT PRIMARY KEY, Ti TINYINT, Si SMALLINT, D DECIMAL(10,2), N NUMERIC(38,10), F FLOAT, "
        u"R REAL, M MONEY, Sm SMALLMONEY, C CHAR(4), Vb VARBINARY(4), Bn BINARY(3), G UNIQUEIDENTIFIER, Dt DATE, "
        u"Tm TIME(3), Sd SMALLDATETIME, S SYSNAME)");
  RunOk(*session,
        u"INSERT INTO T VALUES (1, 255, -32768, -12.5, 1.0000000001, 25e-2, 0.5, 922337203685477.5807, -214748.3648, "
        u"'ab', 0x0A, 0x01, '6F9619FF-8B86-D011-B42D-00C04FC964FF', '2024-02-29', '23:59:59.9999', "
        u"'2079-06-06 23:59', N'n1'), "
        u"(2, 0, 7, 3.25, -5, -2.5, 1, 0, 1, 'abcd', 0x, 0x010203, '00000000-0000-0000-0000-000000000001', "
        u"'0001-01-01', '00:00', '1900-01-01', N'n2'), "
        u"(3, 9, 0, 100, 0, 0, 0, -1.25, 0, 'x', 0xFFFF, 0x, NEWID(), '9999-12-31', '12:00:00.001', "
        u"'2000-01-01 12:30:29.999', N'n3')");
  struct Case {
    const char16_t* query;
    const char* values;  // the rows' first values, as Shown writes them, joined by |
    int32_t error;
    const char* reference;
  };
  const Case cases[] = {
      {u"SELECT Ti FROM T ORDER BY Id", "255|0|9", 0, "TINYINT's whole range"},
      {u"SELECT D FROM T ORDER BY D", "-12.50|3.25|100.00", 0, "DECIMAL sorts as numbers, negatives first"},
      {u"SELECT N FROM T ORDER BY N DESC", "1.0000000001|0.0000000000|-5.0000000000", 0, "38 digits kept exactly"},
      {u"SELECT F FROM T ORDER BY F", "-2.5|0|0.25", 0, "FLOAT"},
      {u"SELECT M FROM T ORDER BY M", "-1.2500|0.0000|922337203685477.5807", 0, "MONEY's largest value"},
      {u"SELECT Sm FROM T ORDER BY Id", "-214748.3648|1.0000|0.0000", 0, "SMALLMONEY's smallest"},
      {u"SELECT C FROM T ORDER BY Id", "ab  |abcd|x   ", 0, "CHAR pads with blanks"},
      {u"SELECT Vb FROM T ORDER BY Vb", "0x|0x0A|0xFFFF", 0, "VARBINARY keeps its length, empty is no NULL"},
      {u"SELECT Bn FROM T ORDER BY Id", "0x010000|0x010203|0x000000", 0, "BINARY pads with zeros"},
      {u"SELECT Dt FROM T ORDER BY Dt", "0001-01-01 00:00:00.0000000|2024-02-29 00:00:00.0000000|"
       "9999-12-31 00:00:00.0000000", 0, "DATE's whole range"},
      {u"SELECT Tm FROM T ORDER BY Id", "0001-01-01 00:00:00.0000000|0001-01-01 00:00:00.0000000|"
       "0001-01-01 12:00:00.0010000", 0, "TIME(3) rounds 23:59:59.9999 to midnight"},
      {u"SELECT Sd FROM T ORDER BY Id", "2079-06-06 23:59:00.0000000|1900-01-01 00:00:00.0000000|"
       "2000-01-01 12:31:00.0000000", 0, "SMALLDATETIME in whole minutes"},
      {u"SELECT Id FROM T WHERE D > 3 ORDER BY Id", "2|3", 0, "a DECIMAL column against an INT"},
      {u"SELECT Id FROM T WHERE D = 3.25", "2", 0, "against a NUMERIC of another scale"},
      {u"SELECT Id FROM T WHERE Ti = 9.5", "", 0, "an INT column never equals 9.5"},
      {u"SELECT Id FROM T WHERE Ti > 8.5 ORDER BY Id", "1|3", 0, "nor is 9 less than 8.5"},
      {u"SELECT Id FROM T WHERE M < 0", "3", 0, "MONEY against an INT"},
      {u"SELECT Id FROM T WHERE Si < D ORDER BY Id", "1|3", 0, "a SMALLINT column against a DECIMAL one"},
      {u"CREATE TABLE P (A DECIMAL(5,1), B DECIMAL(5,3)); INSERT INTO P VALUES (1.5, 1.125)", "", 0, "two scales"},
      {u"SELECT A FROM P WHERE A > B", "1.5", 0, "DECIMAL columns of two scales compare as numbers"},
      {u"SELECT Id FROM T WHERE G = '6F9619FF-8B86-D011-B42D-00C04FC964FF'", "1", 0, "a UNIQUEIDENTIFIER from text"},
      {u"SELECT Id FROM T WHERE G = '00000000-0000-0000-0000-000000000001' OR G = '6F9619FF-8B86-D011-B42D-00C04FC964FF' "
       u"ORDER BY G", "2|1", 0, "UNIQUEIDENTIFIER order: the last group decides"},
      {u"SELECT Id FROM T WHERE Dt < '2025-01-01' AND Dt > '0001-01-01' ", "1", 0, "DATE against text"},
      {u"SELECT Id FROM T WHERE C = 'ab'", "1", 0, "CHAR's blanks do not count"},
      {u"SELECT Id FROM T WHERE Vb = 0x0A", "1", 0, "bytes"},
      {u"SELECT SUM(D), AVG(D) FROM T", "90.75", 0, "SUM of a DECIMAL"},
      {u"SELECT SUM(F) FROM T", "-2.25", 0, "SUM of a FLOAT"},
      {u"SELECT MAX(M) FROM T", "922337203685477.5807", 0, "MAX of MONEY"},
      {u"SELECT S FROM T WHERE Id = 1", "n1", 0, "sysname is NVARCHAR(128)"},
      {u"INSERT INTO T (Id, S) VALUES (4, NULL)", "", 515, "sysname is NOT NULL unless the column says NULL"},
      {u"INSERT INTO T (Id, Ti, S) VALUES (4, 256, N'x')", "", 220, "TINYINT overflow"},
      {u"INSERT INTO T (Id, D, S) VALUES (4, 123456789.5, N'x')", "", 8115, "beyond DECIMAL(10,2)"},
      {u"INSERT INTO T (Id, Vb, S) VALUES (4, 0x0102030405, N'x')", "", 2628, "bytes are cut only with an error"},
      {u"INSERT INTO T (Id, Vb, S) VALUES (4, 'abc', N'x')", "", 257, "a text into VARBINARY needs CONVERT"},
      {u"INSERT INTO T (Id, G, S) VALUES (4, 1, N'x')", "", 206, "an INT into a UNIQUEIDENTIFIER"},
      {u"CREATE TABLE E (A DECIMAL(39,2))", "", 2750, "precision beyond 38"},
      {u"CREATE TABLE E (A DECIMAL(5,6))", "", 2751, "a scale beyond the precision"},
      {u"CREATE TABLE E (A FLOAT(54))", "", 2750, "FLOAT has 53 bits"},
  };
  for (const Case& c : cases) {
    RecordingSink sink = Run(*session, c.query);
    SCOPED_TRACE(Printable(c.query) + " -- " + c.reference);
    if (c.error) {
      ASSERT_FALSE(sink.errors.empty());
      EXPECT_EQ(sink.errors[0].number, c.error) << Printable(sink.errors[0].text);
      continue;
    }
    for (const Message& e : sink.errors) ADD_FAILURE() << e.number << ": " << Printable(e.text);
    std::string shown;
    for (const auto& row : sink.rows) shown += (shown.empty() ? "" : "|") + Shown(row[0]);
    EXPECT_EQ(shown, c.values);
  }
}

TEST_F(TypesTest, DeclaredTypesReachTheCatalogue) {
  RunOk(*session, u"CREATE TABLE K (D DECIMAL(7,3), F FLOAT(10), Tm TIME(2), Vb VARBINARY(MAX), S SYSNAME)");
  RecordingSink sink = RunOk(*session,
                             u"SELECT name, system_type_id, max_length, precision, scale, is_nullable FROM sys.columns "
                             u"WHERE object_id = OBJECT_ID('K') ORDER BY column_id");
  std::string shown;
  for (const auto& row : sink.rows) {
    for (const Value& v : row) shown += Shown(v) + " ";
    shown += "|";
  }
  EXPECT_EQ(shown,
            "D 106 5 7 3 1 |F 59 4 24 0 1 |Tm 41 3 11 2 1 |Vb 165 -1 0 0 1 |S 231 256 0 0 0 |");
}

}  // namespace
}  // namespace quillmoor::server::testing
