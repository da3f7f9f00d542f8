// libFuzzer target: the LOGIN7 payload decoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "server/tds/Login7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto login = quillmoor::tds::DecodeLogin7(std::span<const uint8_t>(data, size), &error);
  if (!login && error.empty()) __builtin_trap();  // a refusal must say why
  return 0;
}
