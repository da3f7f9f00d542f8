// The INSERT BULK statement and the BULK_LOAD message, decoded in isolation.
#include <gtest/gtest.h>

#include "server/tds/BulkLoad.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/TdsProtocol.h"

using namespace quillmoor::tds;

TEST(InsertBulk, TakesTheTableAndColumnsAsWritten) {
  const struct {
    std::u16string text;
    std::u16string table;
    std::vector<std::u16string> columns;
    bool keepNulls;
    std::vector<std::u16string> order;
  } cases[] = {
      // freebcp
      {u"insert bulk B.dbo.T ([Name] NVARCHAR(50), [Stamp] DATETIME)", u"B.dbo.T", {u"[Name]", u"[Stamp]"}, false, {}},
      // a driver's bulk copy, with collations and options
      {u"INSERT BULK [My Table] ([a]]b] nvarchar(10) COLLATE Latin1_General_CI_AS, c decimal(10, 2)) "
       u"WITH (TABLOCK, CHECK_CONSTRAINTS);",
       u"[My Table]", {u"[a]]b]", u"c"}, false, {}},
      {u"  insert\r\n bulk \"Sch\".\"T\" (\"x\" int)", u"\"Sch\".\"T\"", {u"\"x\""}, false, {}},
      // tedious's keepNulls and freebcp's -h hint
      {u"insert bulk T ([a] int) WITH (CHECK_CONSTRAINTS,KEEP_NULLS)", u"T", {u"[a]"}, true, {}},
      {u"insert bulk T (a int) with ( keep_nulls )", u"T", {u"a"}, true, {}},
      {u"insert bulk T (a int) WITH (KEEP_NULLSX, TABLOCK)", u"T", {u"a"}, false, {}},
      // tedious's order option, and the hints that take a number
      {u"insert bulk T ([a] int, [b] int) WITH (KEEP_NULLS,ORDER (a ASC, [b] DESC))", u"T", {u"[a]", u"[b]"}, true,
       {u"a", u"[b]"}},
      {u"insert bulk T (a int) with (order(a), ROWS_PER_BATCH = 500, KILOBYTES_PER_BATCH=64, FIRE_TRIGGERS)", u"T",
       {u"a"}, false, {u"a"}},
  };
  for (const auto& c : cases) {
    const auto bulk = ParseInsertBulk(c.text);
    ASSERT_TRUE(bulk) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(bulk->table, c.table);
    EXPECT_EQ(bulk->columns, c.columns);
    EXPECT_EQ(bulk->keepNulls, c.keepNulls);
    EXPECT_EQ(bulk->orderColumns, c.order);
  }
}

// Anything else is an ordinary batch for the engine, which answers it as
// SQL Server would (a syntax error, or an INSERT).
TEST(InsertBulk, LeavesEverythingElseToTheEngine) {
  for (std::u16string_view text : {u"INSERT INTO T (a) VALUES (1)", u"insert bulky T (a int)",
                                    u"insert bulk T (a int); DROP TABLE U", u"insert bulk T; DROP TABLE U --(a int)",
                                    u"insert bulk T (a int) WITH (x); DROP TABLE U", u"insert bulk [T (a int)",
                                    u"insert bulk (a int)", u"insert bulk T (a int) trailing",
                                    u"insert bulk T (a int) WITH (ORDER (a); DROP TABLE U)",
                                    u"insert bulk T (a int) WITH (ROWS_PER_BATCH = 5x)", u"insert bulk T (a int) WITH (ORDER a)"}) {
    EXPECT_FALSE(ParseInsertBulk(text)) << std::string(text.begin(), text.end());
  }
}

namespace {

// COLMETADATA for an NVARCHAR(50) and a DATETIMN column as TDS 7.4 sends it.
void Columns(ByteWriter& out) {
  out.U8(Code(TokenType::COLMETADATA));
  out.U16(2);
  out.U32(0);
  out.U16(0x0009);
  out.U8(Code(DataType::NVARCHARTYPE));
  out.U16(100);
  for (uint8_t b : {0x09, 0x04, 0xD0, 0x00, 0x34}) out.U8(b);
  out.BVarChar(u"Name");
  out.U32(0);
  out.U16(0x0009);
  out.U8(Code(DataType::DATETIMNTYPE));
  out.U8(8);
  out.BVarChar(u"Stamp");
}

}  // namespace

TEST(BulkLoadMessage, DecodesRowsOfTypedValues) {
  ByteWriter out;
  Columns(out);
  out.U8(Code(TokenType::ROW));  // N'Я𝄞', 1900-01-02 00:00:01
  out.U16(6);
  for (uint16_t unit : {0x042F, 0xD834, 0xDD1E}) out.U16(unit);
  out.U8(8);
  out.U32(1);
  out.U32(300);
  out.U8(Code(TokenType::ROW));  // NULL, NULL
  out.U16(CHARBIN_NULL);
  out.U8(0);
  out.U8(Code(TokenType::DONE));
  for (int i = 0; i < 12; ++i) out.U8(0);
  std::string error;
  const auto bulk = DecodeBulkLoad(out.Bytes(), TdsVersion::V7_4, &error);
  ASSERT_TRUE(bulk) << error;
  EXPECT_EQ(bulk->columnNames, (std::vector<std::u16string>{u"Name", u"Stamp"}));
  ASSERT_EQ(bulk->rows.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(bulk->rows[0][0].value), u"\u042F\U0001D11E");
  EXPECT_EQ(bulk->rows[0][0].type.length, 50);
  const auto stamp = std::get<quillmoor::server::Timestamp>(bulk->rows[0][1].value);
  EXPECT_EQ(stamp.days, 693596);  // 1900-01-02, counted from 0001-01-01
  EXPECT_EQ(stamp.ticks, 10000000);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bulk->rows[1][0].value));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bulk->rows[1][1].value));
}

TEST(BulkLoadMessage, RefusesWhatIsNotColumnsThenRows) {
  using Bytes = std::vector<uint8_t>;
  ByteWriter truncatedRow;
  Columns(truncatedRow);
  truncatedRow.U8(Code(TokenType::ROW));
  truncatedRow.U16(6);
  truncatedRow.U16(0x042F);
  ByteWriter otherToken;
  Columns(otherToken);
  otherToken.U8(Code(TokenType::ERROR));
  ByteWriter textColumn;
  textColumn.U8(Code(TokenType::COLMETADATA));
  textColumn.U16(1);
  textColumn.U32(0);
  textColumn.U16(0);
  textColumn.U8(Code(DataType::NTEXTTYPE));
  textColumn.U32(0x7FFFFFFF);
  for (int i = 0; i < 5; ++i) textColumn.U8(0);
  for (const Bytes& bytes : {Bytes{}, Bytes{0xD1, 0, 0}, Bytes{0x81, 0xFF, 0xFF}, truncatedRow.Bytes(),
                             otherToken.Bytes(), textColumn.Bytes()}) {
    std::string error;
    EXPECT_FALSE(DecodeBulkLoad(bytes, TdsVersion::V7_4, &error));
    EXPECT_FALSE(error.empty());
  }
}
