// libFuzzer target: the RPC decoder with its typed parameters, and the SQL
// batch decoder, for every TDS version the server speaks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "server/tds/Requests.h"

using namespace quillmoor::tds;

// The first byte picks the version; the rest is the message payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr TdsVersion versions[] = {TdsVersion::V7_1, TdsVersion::V7_2, TdsVersion::V7_3A, TdsVersion::V7_3B,
                                     TdsVersion::V7_4};
  const TdsVersion version = versions[data[0] % std::size(versions)];
  const std::span<const uint8_t> payload(data + 1, size - 1);
  std::string error;
  if (!DecodeRpc(payload, version, &error) && error.empty()) __builtin_trap();  // a refusal must say why
  error.clear();
  if (!DecodeSqlBatch(payload, version, &error) && error.empty()) __builtin_trap();
  return 0;
}
