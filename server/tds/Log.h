// One line per event on standard error, whole lines even from many threads.
#pragma once

#include <string_view>

namespace quillmoor::tds {

void LogLine(std::string_view line);

}  // namespace quillmoor::tds
