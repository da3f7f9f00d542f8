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

}  // namespace
}  // namespace quillmoor::data
