#include "bench/server/LeanTdsReader.h"

#include <stdexcept>

#include "bench/server/TdsResponseParser.h"
#include "tests/server/RawTdsClient.h"
#include "tests/server/TdsBuilders.h"

namespace quillmoor::bench {

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(120);

std::vector<uint8_t> BatchPacket(const std::u16string& sql) {
  tds::ByteWriter payload;
  test::AllHeaders(payload);
  payload.Utf16(sql);
  return test::Packet(tds::PacketType::SqlBatch, payload.Bytes());
}

}  // namespace

LeanTdsReader::LeanTdsReader(const std::string& host, int port, const std::u16string& database,
                             uint32_t packetSize)
    : client_(std::make_unique<test::RawTdsClient>(host, port)) {
  const ParsedResponse login = ParseResponse(client_->Login(packetSize));
  if (!login.loginAccepted) throw std::runtime_error("the lean TDS client could not log in");
  if (login.packetSize != packetSize)
    throw std::runtime_error("the lean TDS client asked for packets of " + std::to_string(packetSize) +
                             " bytes and was granted " + std::to_string(login.packetSize));
  // The name is the bench's own (letters and digits), so it needs no quoting.
  client_->Send(BatchPacket(u"USE " + database));
  ParseResponse(client_->ReadMessage());
}

LeanTdsReader::~LeanTdsReader() = default;

ReadTotals LeanTdsReader::Read(const std::u16string& sql, Cells* keep) {
  client_->Send(BatchPacket(sql));
  if (!client_->ReadMessage(response_, kReadTimeout))
    throw std::runtime_error("the lean TDS client read no whole response");
  const ParsedResponse response = ParseResponse(response_, keep);
  if (response.countedRows != response.totals.rows)
    throw std::runtime_error("the lean TDS client parsed " + std::to_string(response.totals.rows) +
                             " rows, and no DONE counted them");
  return response.totals;
}

}  // namespace quillmoor::bench
