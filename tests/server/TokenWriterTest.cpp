#include <gtest/gtest.h>

#include <span>

#include "server/tds/TokenWriter.h"

using namespace quillmoor::tds;
using quillmoor::server::ColumnInfo;
using quillmoor::server::Message;
using quillmoor::server::SqlType;
using quillmoor::server::Value;

namespace {

using Bytes = std::vector<uint8_t>;

// What the writer has written from start on.
Bytes WrittenSince(TokenWriter& w, size_t start) {
  const std::span<const uint8_t> written = w.Out().View().subspan(start);
  return Bytes(written.begin(), written.end());
}

ColumnInfo Column(std::u16string name, SqlType type, int32_t length = 0, bool key = false) {
  return {std::move(name), {type, length, 7}, true, false, key, u"T", {}, {}};
}

}  // namespace

TEST(TokenWriter, DescribesAndEncodesIntAndNVarChar) {
  TokenWriter w(TdsVersion::V7_4, u"S");
  const auto encodings = w.ColMetadata({Column(u"Id", SqlType::Int), Column(u"N", SqlType::NVarChar, 50)}, false);
  w.Row(encodings, {Value{int64_t{7}}, Value{std::u16string(u"\u044F")}});
  const Bytes expected = {
      0x81, 2, 0,                                     // COLMETADATA, two columns
      0, 0, 0, 0, 0x09, 0x00, 0x26, 4, 2, u'I', 0, u'd', 0,  // INTN(4), nullable + updateable
      0, 0, 0, 0, 0x09, 0x00, 0xE7, 100, 0, 0x09, 0x04, 0xD0, 0x00, 0x34, 1, u'N', 0,
      0xD1, 4, 7, 0, 0, 0, 2, 0, 0x4F, 0x04,  // ROW
  };
  EXPECT_EQ(w.Out().Bytes(), expected);
}

// Each text column is described with its own collation (MS-TDS COLLATION:
// LCID 0x0409 and flags in 32 bits, then the sort id): a SQL collation by its
// sort id (52), a Windows one by its flags (ignore case 0x01, accent 0x02,
// kana 0x04, width 0x08, BIN2 0x20) and version (2 for _100_), sort id 0.
TEST(TokenWriter, TextColumnsCarryTheirOwnCollation) {
  const struct {
    const char16_t* collation;
    Bytes bytes;
  } cases[] = {
      {u"", {0x09, 0x04, 0xD0, 0x00, 0x34}},  // none: the server's
      {u"SQL_Latin1_General_CP1_CI_AS", {0x09, 0x04, 0xD0, 0x00, 0x34}},
      {u"Latin1_General_CI_AS", {0x09, 0x04, 0xD0, 0x00, 0x00}},
      {u"Latin1_General_CS_AS", {0x09, 0x04, 0xC0, 0x00, 0x00}},
      {u"latin1_general_ci_ai", {0x09, 0x04, 0xF0, 0x00, 0x00}},
      {u"Latin1_General_BIN2", {0x09, 0x04, 0x00, 0x02, 0x00}},
      {u"Latin1_General_100_CI_AS", {0x09, 0x04, 0xD0, 0x20, 0x00}},
      {u"Latin1_General_100_BIN2", {0x09, 0x04, 0x00, 0x22, 0x00}},
  };
  for (const auto& c : cases) {
    for (SqlType type : {SqlType::NVarChar, SqlType::VarChar, SqlType::NChar}) {
      TokenWriter w(TdsVersion::V7_4, u"S");
      ColumnInfo column = Column(u"N", type, 10);
      column.collation = c.collation;
      w.ColMetadata({column}, false);
      const Bytes& out = w.Out().Bytes();
      // COLMETADATA, count (2), user type (4), flags (2), type, length (2), then the collation.
      ASSERT_GE(out.size(), 17u);
      EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 17), c.bytes) << static_cast<int>(type);
    }
  }
}

// A VARCHAR cell carries code page 1252 bytes: the engine's bytes as they
// are, and a Unicode value in its code page ('?' where it has no character).
TEST(TokenWriter, VarCharCellsCarryCodePageBytes) {
  const struct {
    Value value;
    Bytes bytes;
  } cases[] = {
      {Value{std::string("caf\xE9\x80")}, {'c', 'a', 'f', 0xE9, 0x80}},
      {Value{std::u16string(u"caf\u00E9\u20AC\u044F")}, {'c', 'a', 'f', 0xE9, 0x80, '?'}},
  };
  for (const auto& c : cases) {
    TokenWriter w(TdsVersion::V7_4, u"S");
    const auto encodings = w.ColMetadata({Column(u"A", SqlType::VarChar, 20)}, false);
    const size_t rowStart = w.Out().Size();
    w.Row(encodings, {c.value});
    Bytes expected = {0xD1, static_cast<uint8_t>(c.bytes.size()), 0};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(WrittenSince(w, rowStart), expected);
  }
}

TEST(TokenWriter, NullsUseNbcRowFrom73BAndRowBefore) {
  for (auto [version, token] : {std::pair{TdsVersion::V7_4, 0xD2}, {TdsVersion::V7_3A, 0xD1}}) {
    TokenWriter w(version, u"S");
    const auto encodings = w.ColMetadata({Column(u"A", SqlType::Int), Column(u"B", SqlType::Int)}, false);
    const size_t rowStart = w.Out().Size();
    w.Row(encodings, {Value{}, Value{int64_t{1}}});
    const Bytes row = WrittenSince(w, rowStart);
    const Bytes expected = token == 0xD2 ? Bytes{0xD2, 0x01, 4, 1, 0, 0, 0} : Bytes{0xD1, 0, 4, 1, 0, 0, 0};
    EXPECT_EQ(row, expected);
  }
}

// Rows of a table read: a text cut at its column's size, an empty text, a
// NULL text (in the bitmap from 7.3B, as 0xFFFF before) and a DATETIME.
TEST(TokenWriter, EncodesTableRowsWithNullsAtEitherVersion) {
  const quillmoor::server::Timestamp secondDay{693595 + 1, 150'000'000};  // 1900-01-02 00:00:15
  const Bytes dateTime = {8, 1, 0, 0, 0, 0x94, 0x11, 0, 0};                   // day 1, 4500/300 s
  for (auto version : {TdsVersion::V7_4, TdsVersion::V7_1}) {
    TokenWriter w(version, u"S");
    const auto encodings = w.ColMetadata({Column(u"Id", SqlType::Int), Column(u"A", SqlType::NVarChar, 2),
                                          Column(u"B", SqlType::NVarChar, 50), Column(u"C", SqlType::NVarChar, 50),
                                          Column(u"D", SqlType::DateTime)},
                                         false);
    const size_t rowStart = w.Out().Size();
    w.Row(encodings, {Value{int64_t{-2}}, Value{std::u16string(u"xyz")}, Value{std::u16string()}, Value{}, Value{secondDay}});
    const Bytes row = WrittenSince(w, rowStart);
    Bytes expected = version == TdsVersion::V7_4 ? Bytes{0xD2, 0x08} : Bytes{0xD1};
    const Bytes values = {4, 0xFE, 0xFF, 0xFF, 0xFF, 4, 0, u'x', 0, u'y', 0, 0, 0};
    expected.insert(expected.end(), values.begin(), values.end());
    if (version == TdsVersion::V7_1) expected.insert(expected.end(), {0xFF, 0xFF});
    expected.insert(expected.end(), dateTime.begin(), dateTime.end());
    EXPECT_EQ(row, expected) << (version == TdsVersion::V7_4 ? "7.4" : "7.1");
  }
}

TEST(TokenWriter, EachTypeHasItsWireTypeAtEachVersion) {
  struct Case {
    quillmoor::server::TypeDecl type;
    TdsVersion version;
    uint8_t typeId;
    uint32_t maxBytes;
  };
  const Case cases[] = {
      {{SqlType::Int, 0, 0}, TdsVersion::V7_1, 0x26, 4},
      {{SqlType::BigInt, 0, 0}, TdsVersion::V7_4, 0x26, 8},
      {{SqlType::Bit, 0, 0}, TdsVersion::V7_4, 0x68, 1},
      {{SqlType::NChar, 10, 0}, TdsVersion::V7_4, 0xEF, 20},
      {{SqlType::NChar, -1, 0}, TdsVersion::V7_4, 0xE7, 0xFFFF},
      {{SqlType::NVarChar, 0, 0}, TdsVersion::V7_4, 0xE7, 8000},
      {{SqlType::VarChar, 10, 0}, TdsVersion::V7_1, 0xA7, 10},
      {{SqlType::DateTime, 0, 3}, TdsVersion::V7_1, 0x6F, 8},
      {{SqlType::NVarChar, -1, 0}, TdsVersion::V7_2, 0xE7, 0xFFFF},
      {{SqlType::NVarChar, -1, 0}, TdsVersion::V7_1, 0x63, 0x7FFFFFFE},
      {{SqlType::VarChar, 9000, 0}, TdsVersion::V7_4, 0xA7, 0xFFFF},
      {{SqlType::VarChar, 9000, 0}, TdsVersion::V7_1, 0x23, 0x7FFFFFFF},
      {{SqlType::DateTime2, 0, 3}, TdsVersion::V7_2, 0xE7, 54},  // its text
      {{SqlType::DateTime2, 0, 3}, TdsVersion::V7_3A, 0x2A, 0},
  };
  for (const Case& c : cases) {
    const ColumnEncoding e = EncodingFor(c.type, c.version);
    EXPECT_EQ(Code(e.typeId), c.typeId) << static_cast<int>(c.type.type) << " at " << VersionName(c.version);
    EXPECT_EQ(e.maxBytes, c.maxBytes) << static_cast<int>(c.type.type) << " at " << VersionName(c.version);
  }

  TokenWriter w(TdsVersion::V7_4, u"S");
  const auto encodings = w.ColMetadata({Column(u"M", SqlType::NVarChar, -1)}, false);
  const size_t rowStart = w.Out().Size();
  w.Row(encodings, {Value{std::u16string(u"ab")}});
  const Bytes row = WrittenSince(w, rowStart);
  EXPECT_EQ(row, (Bytes{0xD1, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, u'a', 0, u'b', 0, 0, 0, 0, 0}));
}

TEST(TokenWriter, EachIntegerTypeGoesAtItsOwnWidth) {
  TokenWriter w(TdsVersion::V7_4, u"S");
  const auto encodings = w.ColMetadata({Column(u"T", SqlType::TinyInt), Column(u"S", SqlType::SmallInt),
                                        Column(u"I", SqlType::Int), Column(u"B", SqlType::BigInt)},
                                       false);
  const size_t rowStart = w.Out().Size();
  w.Row(encodings, {Value{int64_t{200}}, Value{int64_t{-2}}, Value{int64_t{0x01020304}}, Value{int64_t{0x0102030405060708}}});
  w.Row(encodings, {Value{int64_t{0}}, Value{}, Value{int64_t{-1}}, Value{}});
  EXPECT_EQ(WrittenSince(w, rowStart), (Bytes{0xD1, 1, 200, 2, 0xFE, 0xFF, 4, 4, 3, 2, 1, 8, 8, 7, 6, 5, 4, 3, 2, 1,
                                               0xD2, 0x0A, 1, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TokenWriter, ErrorCarriesNumberStateClassServerProcedureAndLine) {
  Message m;
  m.number = 208;
  m.state = 1;
  m.severity = 16;
  m.text = u"X";
  m.procedure = u"P";
  m.line = 3;
  TokenWriter w74(TdsVersion::V7_4, u"S");
  w74.Message(m, true);
  EXPECT_EQ(w74.Out().Bytes(), (Bytes{0xAA, 20, 0, 208, 0, 0, 0, 1, 16, 1, 0, u'X', 0, 1, u'S', 0, 1, u'P', 0, 3, 0, 0, 0}));
  TokenWriter w71(TdsVersion::V7_1, u"S");
  w71.Message(m, false);
  EXPECT_EQ(w71.Out().Bytes(), (Bytes{0xAB, 18, 0, 208, 0, 0, 0, 1, 16, 1, 0, u'X', 0, 1, u'S', 0, 1, u'P', 0, 3, 0}));
}

TEST(TokenWriter, BrowseInfoNamesTheTableAndTheKey) {
  TokenWriter w(TdsVersion::V7_4, u"S");
  ColumnInfo renamed = Column(u"Alias", SqlType::Int);
  renamed.baseColumn = u"B";
  ColumnInfo expression = Column(u"E", SqlType::Int);
  expression.baseTable.clear();
  w.BrowseInfo({Column(u"Id", SqlType::Int, 0, true), renamed, expression});
  EXPECT_EQ(w.Out().Bytes(), (Bytes{0xA4, 5, 0, 1, 1, 0, u'T', 0,                    // TABNAME: one table "T"
                                    0xA5, 12, 0, 1, 1, 0x08, 2, 1, 0x20, 1, u'B', 0, 3, 0, 0x04}));  // COLINFO
}

TEST(TokenWriter, DoneCountIs64BitFrom72) {
  TokenWriter w72(TdsVersion::V7_2, u"S");
  w72.Done(TokenType::DONE, DoneStatus::DONE_COUNT | DoneStatus::DONE_MORE, CurCmd::Select, 5);
  EXPECT_EQ(w72.Out().Bytes(), (Bytes{0xFD, 0x11, 0, 0xC1, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
  TokenWriter w71(TdsVersion::V7_1, u"S");
  w71.Done(TokenType::DONEPROC, DoneStatus::DONE_ERROR, CurCmd::None, 0);
  EXPECT_EQ(w71.Out().Bytes(), (Bytes{0xFE, 0x02, 0, 0, 0, 0, 0, 0, 0}));
}
