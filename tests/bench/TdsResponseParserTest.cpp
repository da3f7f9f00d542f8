// The lean TDS client's parsing, fed responses written by the server's own
// token writer: the types and NULLs the benchmark's tables do not hold, and
// the responses it must refuse rather than count.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/server/TdsResponseParser.h"
#include "server/common/DateTime.h"
#include "server/tds/TokenWriter.h"

using namespace quillmoor;
using bench::Cells;
using bench::ParseResponse;
using server::ColumnInfo;
using server::SqlType;
using server::Value;
using tds::TokenType;
using tds::TokenWriter;

namespace {

ColumnInfo Column(SqlType type, int32_t length = 0, uint8_t scale = 7) {
  return {u"c", {type, length, scale}, true, false, false, u"T", {}};
}

Value At(int year, int month, int day, int hour, int minute, int second, int64_t fraction) {
  return *server::FromCivil({year, month, day, hour, minute, second, fraction});
}

// A writer holding the COLMETADATA of every type the client reads.
struct AllTypes {
  TokenWriter w{tds::TdsVersion::V7_4, u"S"};
  std::vector<tds::ColumnEncoding> encodings = w.ColMetadata(
      {Column(SqlType::Int), Column(SqlType::TinyInt), Column(SqlType::SmallInt), Column(SqlType::BigInt),
       Column(SqlType::NVarChar, 50), Column(SqlType::NChar, 2), Column(SqlType::DateTime),
       Column(SqlType::SmallDateTime), Column(SqlType::DateTime2, 0, 3)},
      false);
};

std::vector<std::string> Shown(const Cells& cells) {
  std::vector<std::string> shown;
  for (size_t i = 0; i < cells.Count(); ++i) {
    std::string text;
    for (char16_t c : cells.Text(i)) text += c < 0x80 ? static_cast<char>(c) : '?';
    shown.push_back(cells.Null(i) ? "NULL" : text);
  }
  return shown;
}

void Done(TokenWriter& w, uint16_t status, uint64_t count) { w.Done(TokenType::DONE, status, tds::CurCmd::Select, count); }

}  // namespace

TEST(TdsResponseParser, DecodesEveryValueAsSqlitesReadWritesItAndKeepsNullsApart) {
  AllTypes t;
  t.w.Row(t.encodings, {Value{int64_t{-7}}, Value{int64_t{255}}, Value{int64_t{-32768}},
                        Value{int64_t{-9000000000}}, Value{std::u16string(u"Ab\u044F")}, Value{std::u16string(u"xy")},
                        At(2024, 1, 31, 10, 20, 30, 1'230'000), At(1999, 12, 31, 23, 59, 0, 0),
                        At(1, 1, 1, 0, 0, 0, 9'999'999)});
  // NULLs go in an NBCROW; an empty text is no NULL.
  t.w.Row(t.encodings, {Value{}, Value{int64_t{0}}, Value{}, Value{}, Value{std::u16string()}, Value{}, Value{},
                        Value{}, At(9999, 12, 31, 23, 59, 59, 9'990'000)});
  Done(t.w, tds::DoneStatus::DONE_COUNT, 2);
  Cells cells;
  const bench::ParsedResponse parsed = ParseResponse(t.w.Out().Bytes(), &cells);
  EXPECT_EQ(parsed.totals.rows, 2);
  EXPECT_EQ(parsed.countedRows, 2);
  EXPECT_EQ(cells.Columns(), 9u);
  const std::vector<std::string> expected = {
      "-7",   "255", "-32768", "-9000000000", "Ab?", "xy",   "2024-01-31 10:20:30.123", "1999-12-31 23:59:00.000",
      "0001-01-01 00:00:00.999",
      "NULL", "0",   "NULL",   "NULL",        "",    "NULL", "NULL",                    "NULL",
      "9999-12-31 23:59:59.999"};
  EXPECT_EQ(Shown(cells), expected);
  // The code units of every cell: 2+3+6+11+3+2+23+23+23, then 1+0+23.
  EXPECT_EQ(parsed.totals.codeUnits, 96 + 24);
}

TEST(TdsResponseParser, ReadsTheGrantedPacketSizeAndTheLoginAck) {
  TokenWriter w(tds::TdsVersion::V7_4, u"S");
  w.EnvChangeDatabase(u"master", u"master");
  w.LoginAck();
  w.EnvChangePacketSize(8000, 4096);
  Done(w, tds::DoneStatus::DONE_FINAL, 0);
  const bench::ParsedResponse parsed = ParseResponse(w.Out().Bytes());
  EXPECT_TRUE(parsed.loginAccepted);
  EXPECT_EQ(parsed.packetSize, 8000u);
  EXPECT_EQ(parsed.countedRows, -1);
}

TEST(TdsResponseParser, RefusesWhatItCannotCountAsTheRowsRead) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // a part of the error's text
  } cases[] = {
      {"a DONE counting another number of rows",
       [] {
         AllTypes t;
         t.w.Row(t.encodings, {});
         Done(t.w, tds::DoneStatus::DONE_COUNT, 3);
         return t.w.Out().Bytes();
       }(),
       "read 1 rows, but their DONE counts 3"},
      {"an error",
       [] {
         TokenWriter w(tds::TdsVersion::V7_4, u"S");
         w.Message({208, 1, 16, u"Invalid object name 'MyTable'.", u"", 1}, true);
         Done(w, tds::DoneStatus::DONE_ERROR, 0);
         return w.Out().Bytes();
       }(),
       "error 208: Invalid object name 'MyTable'."},
      {"a DONE reporting an error", [] {
         TokenWriter w(tds::TdsVersion::V7_4, u"S");
         Done(w, tds::DoneStatus::DONE_ERROR, 0);
         return w.Out().Bytes();
       }(),
       "DONE that reports an error"},
      {"a type it does not read", [] {
         TokenWriter w(tds::TdsVersion::V7_4, u"S");
         w.ColMetadata({Column(SqlType::Float)}, false);
         return w.Out().Bytes();
       }(),
       "reads no values of type 0x6D"},
      {"a row cut short", [] {
         AllTypes t;
         t.w.Row(t.encodings, {Value{int64_t{1}}});
         std::vector<uint8_t> bytes = t.w.Out().Bytes();
         bytes.resize(bytes.size() - 3);
         return bytes;
       }(),
       "ends inside a field"},
      {"no final DONE", [] {
         AllTypes t;
         Done(t.w, tds::DoneStatus::DONE_MORE | tds::DoneStatus::DONE_COUNT, 0);
         return t.w.Out().Bytes();
       }(),
       "without its final DONE"},
      {"bytes after the final DONE", [] {
         AllTypes t;
         Done(t.w, tds::DoneStatus::DONE_COUNT, 0);
         t.w.ReturnStatus(0);
         return t.w.Out().Bytes();
       }(),
       "bytes after the response's final DONE"},
  };
  for (const auto& c : cases) {
    try {
      ParseResponse(c.bytes);
      ADD_FAILURE() << c.what << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The check the server-read figure makes before it times anything.
TEST(TdsResponseParser, CellComparisonNamesTheFirstCellThatDiffers) {
  const auto read = [](std::vector<std::pair<std::u16string, bool>> cells, size_t columns = 2) {
    Cells out;
    out.SetColumns(columns);
    for (const auto& [text, null] : cells) out.Add(text, null);
    return out;
  };
  const Cells baseline = read({{u"1", false}, {u"", false}, {u"2", false}, {u"b", false}});
  const struct {
    Cells subject;
    const char* message;
  } cases[] = {
      {read({{u"1", false}, {u"", false}, {u"2", false}, {u"c", false}}),
       "row 2, column 2: the client read \"c\", SQLite \"b\""},
      {read({{u"1", false}, {u"", true}, {u"2", false}, {u"b", false}}),
       "row 1, column 2: the client read NULL, SQLite \"\""},
      {read({{u"1", false}, {u"", false}}), "the client read 2 cells, SQLite 4"},
      {read({{u"1", false}, {u"", false}, {u"2", false}, {u"b", false}}, 4), "the client read 4 columns, SQLite 2"},
  };
  for (const auto& c : cases) {
    try {
      bench::ExpectSameCells(c.subject, "the client", baseline, "SQLite");
      ADD_FAILURE() << c.message << ": no difference found";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_NO_THROW(bench::ExpectSameCells(read({{u"1", false}, {u"", false}, {u"2", false}, {u"b", false}}),
                                         "the client", baseline, "SQLite"));
}
