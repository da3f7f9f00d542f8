// libFuzzer target: the T-SQL parser on any UTF-16 text, unpaired surrogates
// and NULs included. A refused batch must carry an error number.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/engine/Parser.h"

// The input is UTF-16LE. An odd final byte is no text: its lowest bit set
// turns QUOTED_IDENTIFIER off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  quillmoor::server::ParseOptions options;
  if (size % 2 == 1 && (data[size - 1] & 1)) options.quotedIdentifier = false;
  const auto result = quillmoor::server::ParseBatch(text, options);
  if (result.error && result.error->number == 0) __builtin_trap();
  return 0;
}
