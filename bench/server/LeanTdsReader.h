// The leanest real client of the server's read figure: a TDS client that
// logs in without encryption, sends a batch, reads the whole response and
// parses it as any client must (TdsResponseParser.h), every value into its
// text, with no client library's own cost (FreeTDS's conversions of every
// DATETIME and INT through strftime and sprintf) added to the server's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/server/CellText.h"
#include "bench/server/SqliteReader.h"

namespace quillmoor::test {
class RawTdsClient;
}

namespace quillmoor::bench {

class LeanTdsReader {
 public:
  // Connected to database on the server at host:port with packetSize asked
  // for in LOGIN7; throws std::runtime_error unless the server grants it.
  LeanTdsReader(const std::string& host, int port, const std::u16string& database, uint32_t packetSize);
  ~LeanTdsReader();

  // Runs sql, a single SELECT, and parses its rows, keeping their cells in
  // keep when given; throws std::runtime_error unless the response's DONE
  // counts the rows parsed.
  ReadTotals Read(const std::u16string& sql, Cells* keep = nullptr);

 private:
  std::unique_ptr<test::RawTdsClient> client_;
  // The last response, its memory kept for the next as a client keeps its
  // buffers: the read pays for no fresh pages of a new one each time.
  std::vector<uint8_t> response_;
};

}  // namespace quillmoor::bench
