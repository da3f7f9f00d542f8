#include <gtest/gtest.h>

#include "data/RowCursor.h"
#include "data/RowStore.h"

namespace quillmoor::data {
namespace {

TEST(RowCursor, EmptyResultIsAtItsEndWithNoRow) {
  RowCursor cursor;
  cursor.Reset(0);
  EXPECT_TRUE(cursor.Eof());
  EXPECT_EQ(cursor.Current(), -1);
  cursor.Next();
  cursor.First();
  EXPECT_TRUE(cursor.Eof());
  EXPECT_EQ(cursor.Current(), -1);
}

TEST(RowCursor, NextOnTheLastRowSetsTheEndAndStays) {
  for (int rows : {1, 3}) {
    RowCursor cursor;
    cursor.Reset(rows);
    EXPECT_FALSE(cursor.Eof());
    EXPECT_EQ(cursor.Current(), 0);
    for (int i = 1; i < rows; ++i) {
      cursor.Next();
      EXPECT_EQ(cursor.Current(), i);
      EXPECT_FALSE(cursor.Eof());
    }
    cursor.Next();
    EXPECT_TRUE(cursor.Eof());
    EXPECT_EQ(cursor.Current(), rows - 1);
    cursor.Next();
    EXPECT_EQ(cursor.Current(), rows - 1);
    cursor.First();
    EXPECT_FALSE(cursor.Eof());
    EXPECT_EQ(cursor.Current(), 0);
  }
}

TEST(RowCursor, MoveToLandsOnARowAndClearsTheEnd) {
  RowCursor cursor;
  cursor.Reset(3);
  cursor.Next(), cursor.Next(), cursor.Next();
  ASSERT_TRUE(cursor.Eof());
  cursor.MoveTo(1);
  EXPECT_EQ(cursor.Current(), 1);
  EXPECT_FALSE(cursor.Eof());
  cursor.MoveTo(7);
  EXPECT_EQ(cursor.Current(), 1);
}

TEST(RowCursor, RemovingARowKeepsTheCursorOnARealRow) {
  RowCursor cursor;
  cursor.Reset(3);
  cursor.MoveTo(2);
  cursor.RowRemoved(2);  // the last row: its predecessor becomes current
  EXPECT_EQ(cursor.Current(), 1);
  cursor.RowRemoved(0);  // a row before the current one
  EXPECT_EQ(cursor.Current(), 0);
  cursor.RowRemoved(0);
  EXPECT_EQ(cursor.Current(), -1);
  EXPECT_TRUE(cursor.Eof());
}

TEST(RowStore, RemovingARowKeepsTheOthersIntact) {
  RowStore store({StoredType::Integer, StoredType::Text});
  const std::u16string texts[] = {u"Привет, мир", u"", u"你好"};
  for (int i = 0; i < 3; ++i) {
    store.AppendInteger(0, i + 1);
    if (i == 1) store.AppendNull(1);
    else store.AppendText(1, texts[i].data(), texts[i].size());
    store.EndRow();
  }
  store.RemoveRow(0);
  ASSERT_EQ(store.RowCount(), 2);
  EXPECT_EQ(store.Integer(0, 0), 2);
  EXPECT_TRUE(store.IsNull(0, 1));
  EXPECT_EQ(store.Integer(1, 0), 3);
  EXPECT_EQ(store.Text(1, 1), u"你好"_qs);
}

// Rows are kept in chunks: values on both sides of a chunk's edge read back
// as stored, before and after a row before the edge is removed.
TEST(RowStore, RowsOnBothSidesOfAChunkEdgeKeepTheirValues) {
  RowStore store({StoredType::Integer, StoredType::DateTime, StoredType::Text});
  const int rows = 2 * RowStore::kChunkRows + 3;
  for (int i = 0; i < rows; ++i) {
    store.AppendInteger(0, i);
    store.AppendTimestamp(1, Timestamp{2026, 1, 1, 8, 0, static_cast<uint8_t>(i % 60), 0});
    const std::u16string text = u"Ж" + std::u16string(static_cast<std::size_t>(i % 7), u'a');
    if (i % 5 == 0) store.AppendNull(2);
    else store.AppendText(2, text.data(), text.size());
    store.EndRow();
  }
  struct Expected {
    int row;
    int64_t id;
    uint8_t second;
    const char16_t* text;  // nullptr: NULL
  };
  const Expected before[] = {{4095, 4095, 15, nullptr}, {4096, 4096, 16, u"Жa"},
                             {4097, 4097, 17, u"Жaa"},  {8194, 8194, 34, u"Жaaaa"}};
  for (const Expected& e : before) {
    EXPECT_EQ(store.Integer(e.row, 0), e.id) << e.row;
    EXPECT_EQ(store.TimestampAt(e.row, 1).second, e.second) << e.row;
    EXPECT_EQ(store.IsNull(e.row, 2), e.text == nullptr) << e.row;
    if (e.text) {
      EXPECT_EQ(store.Text(e.row, 2), QString::fromUtf16(e.text)) << e.row;
    }
  }
  store.RemoveRow(10);
  ASSERT_EQ(store.RowCount(), rows - 1);
  const Expected after[] = {{9, 9, 9, u"Жaa"},     {10, 11, 11, u"Жaaaa"},  {4094, 4095, 15, nullptr},
                            {4095, 4096, 16, u"Жa"}, {4096, 4097, 17, u"Жaa"}, {8193, 8194, 34, u"Жaaaa"}};
  for (const Expected& e : after) {
    EXPECT_EQ(store.Integer(e.row, 0), e.id) << e.row;
    EXPECT_EQ(store.TimestampAt(e.row, 1).second, e.second) << e.row;
    EXPECT_EQ(store.IsNull(e.row, 2), e.text == nullptr) << e.row;
    if (e.text) {
      EXPECT_EQ(store.Text(e.row, 2), QString::fromUtf16(e.text)) << e.row;
    }
  }
}

}  // namespace
}  // namespace quillmoor::data
