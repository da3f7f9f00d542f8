#include <gtest/gtest.h>

#include <vector>

#include "server/tds/ByteWriter.h"

using quillmoor::tds::ByteWriter;
using Bytes = std::vector<uint8_t>;

// The writer's room grows many times over a thousand fields; none of the
// bytes already written may move or change, and dropping the sent front
// keeps the rest in order for what follows.
TEST(ByteWriter, KeepsFieldsInOrderAcrossGrowthAndAfterItsFrontIsDropped) {
  ByteWriter w;
  for (uint32_t i = 0; i < 1000; ++i) w.U32(i);
  w.U16(0xBEEF);
  ASSERT_EQ(w.Size(), 4002u);
  EXPECT_EQ(Bytes(w.View().begin(), w.View().begin() + 8), (Bytes{0, 0, 0, 0, 1, 0, 0, 0}));
  w.DropFront(3996);
  EXPECT_EQ(w.Bytes(), (Bytes{0xE7, 0x03, 0, 0, 0xEF, 0xBE}));
  w.U8(7);
  w.PatchU16(0, 0x0102);
  EXPECT_EQ(w.Bytes(), (Bytes{0x02, 0x01, 0, 0, 0xEF, 0xBE, 7}));
  w.Clear();
  w.Raw("ab", 2);
  EXPECT_EQ(w.Bytes(), (Bytes{'a', 'b'}));
}
