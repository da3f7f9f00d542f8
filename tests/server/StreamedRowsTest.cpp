// Rows as quillmoor-server streams them from a table, byte for byte, from a
// raw client's view: every type's cell, NULLs as NBCROW, the counted DONE.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/server/RawTdsClient.h"
#include "tests/server/TdsBuilders.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;
namespace tds = quillmoor::tds;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BatchPacket(const std::u16string& sql) {
  tds::ByteWriter batch;
  AllHeaders(batch);
  for (char16_t c : sql) batch.U16(c);
  return Packet(tds::PacketType::SqlBatch, batch.Bytes());
}

bool EndsWith(const Bytes& bytes, const Bytes& end) {
  return bytes.size() >= end.size() && std::equal(end.begin(), end.end(), bytes.end() - static_cast<long>(end.size()));
}

}  // namespace

// An INT, NVARCHAR, VARCHAR, DATETIME and VARBINARY of each row, then a row of
// NULLs and an empty text (NBCROW at TDS 7.4), then the statement's DONE.
TEST(StreamedRows, TableRowsGoOutAsTheirCellsLieInSqlite) {
  TestServer server;
  RawTdsClient raw(server.Host(), server.Port());
  ASSERT_FALSE(raw.Login().empty());
  raw.Send(BatchPacket(
      u"CREATE TABLE T (Id INT, N NVARCHAR(10), V VARCHAR(10), D DATETIME, B VARBINARY(4)); "
      u"INSERT INTO T VALUES (1, N'a\u044F', 'xy', '1900-01-02T00:00:15', 0x0102); "
      u"INSERT INTO T VALUES (NULL, N'', NULL, '1900-01-02T00:00:15', NULL)"));
  ASSERT_FALSE(raw.ReadMessage().empty());
  raw.Send(BatchPacket(u"SELECT * FROM T"));
  const Bytes answer = raw.ReadMessage();
  const Bytes rowsAndDone = {
      0xD1, 4, 1, 0, 0, 0, 4, 0, u'a', 0, 0x4F, 0x04, 2, 0, u'x', u'y', 8, 1, 0, 0, 0, 0x94, 0x11, 0, 0, 2, 0, 1, 2,
      0xD2, 0x15, 0, 0, 8, 1, 0, 0, 0, 0x94, 0x11, 0, 0,  // Id, V and B NULL
      0xFD, 0x10, 0, 0xC1, 0, 2, 0, 0, 0, 0, 0, 0, 0,     // DONE: final, counted, SELECT, 2 rows
  };
  EXPECT_TRUE(EndsWith(answer, rowsAndDone)) << "answer of " << answer.size() << " bytes";
}
