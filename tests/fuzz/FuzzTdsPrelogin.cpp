// libFuzzer target: the PRELOGIN payload decoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "server/tds/Prelogin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto request = quillmoor::tds::DecodePrelogin(std::span<const uint8_t>(data, size), &error);
  if (!request && error.empty()) __builtin_trap();  // a refusal must say why
  return 0;
}
