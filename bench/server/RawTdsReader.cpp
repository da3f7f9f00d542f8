#include "bench/server/RawTdsReader.h"

#include <stdexcept>

#include "tests/server/RawTdsClient.h"
#include "tests/server/TdsBuilders.h"

namespace quillmoor::bench {

namespace {

constexpr uint8_t kSqlBatch = 1;
constexpr uint8_t kDone = 0xFD;
constexpr uint16_t kDoneError = 0x0002;
constexpr uint16_t kDoneCount = 0x0010;
// A DONE token: its id, Status, CurCmd and a 64-bit row count (TDS 7.4).
constexpr size_t kDoneSize = 1 + 2 + 2 + 8;
constexpr auto kReadTimeout = std::chrono::seconds(120);

std::vector<uint8_t> BatchPacket(const std::u16string& sql) {
  tds::ByteWriter payload;
  test::AllHeaders(payload);
  payload.Utf16(sql);
  return test::Packet(kSqlBatch, payload.Bytes());
}

uint64_t LittleEndian(const uint8_t* p, size_t width) {
  uint64_t v = 0;
  for (size_t i = width; i-- > 0;) v = v << 8 | p[i];
  return v;
}

}  // namespace

RawTdsReader::RawTdsReader(const std::string& host, int port, const std::u16string& database)
    : client_(std::make_unique<test::RawTdsClient>(host, port)) {
  if (client_->Login().empty()) throw std::runtime_error("the raw TDS client could not log in");
  // The name is the bench's own (letters and digits), so it needs no quoting.
  client_->Send(BatchPacket(u"USE " + database));
  if (client_->ReadMessage().empty()) throw std::runtime_error("the raw TDS client could not change database");
}

RawTdsReader::~RawTdsReader() = default;

RawTdsReader::Response RawTdsReader::Read(const std::u16string& sql) {
  client_->Send(BatchPacket(sql));
  const std::vector<uint8_t> payload = client_->ReadMessage(kReadTimeout);
  // A single SELECT's response ends with the DONE that counts its rows.
  if (payload.size() < kDoneSize) throw std::runtime_error("the raw TDS client read no whole response");
  const uint8_t* done = payload.data() + payload.size() - kDoneSize;
  const auto status = static_cast<uint16_t>(LittleEndian(done + 1, 2));
  if (done[0] != kDone || (status & kDoneError) || !(status & kDoneCount))
    throw std::runtime_error("the raw TDS client's read did not end with a row count");
  return {static_cast<int64_t>(LittleEndian(done + 5, 8)), static_cast<int64_t>(payload.size())};
}

}  // namespace quillmoor::bench
