// One line per event on standard error, whole lines even from many threads.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::tds {

// Writes one line; control characters in it (a line break inside a database
// or table name a client chose, say) are written as \xNN, so that no text can
// end the line early or forge one of its own.
void LogLine(std::string_view line);

// The line as LogLine writes it.
std::string LogSafe(std::string_view line);

}  // namespace quillmoor::tds
