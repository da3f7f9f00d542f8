#include "server/tds/Log.h"

#include <unistd.h>

#include <mutex>
#include <string>

namespace quillmoor::tds {

void LogLine(std::string_view line) {
  static std::mutex mutex;
  std::string text = "quillmoor-server: ";
  text.append(line);
  text += '\n';
  std::lock_guard lock(mutex);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace quillmoor::tds
