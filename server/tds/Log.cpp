#include "server/tds/Log.h"

#include <unistd.h>

#include <mutex>
#include <string>

namespace quillmoor::tds {

std::string LogSafe(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

void LogLine(std::string_view line) {
  static std::mutex mutex;
  std::string text = "quillmoor-server: ";
  text.append(LogSafe(line));
  text += '\n';
  std::lock_guard lock(mutex);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace quillmoor::tds
