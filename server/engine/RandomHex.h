// Random hexadecimal text for names and tokens that must not repeat.
#pragma once

#include <random>
#include <string>

namespace quillmoor::server {

// digits upper-case hexadecimal digits from the system's random source.
inline std::string RandomHex(int digits) {
  std::random_device random;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < digits; ++i) hex += kHex[random() % 16];
  return hex;
}

}  // namespace quillmoor::server
