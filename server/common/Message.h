// A message as SQL Server sends it: an error or an informational line.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::server {

// An error or an informational message with SQL Server's fields.
struct Message {
  int32_t number = 0;
  uint8_t state = 1;
  uint8_t severity = 0;  // 0..10 informational, 11 and up an error
  std::u16string text;
  std::u16string procedure;
  int32_t line = 1;
};

}  // namespace quillmoor::server
