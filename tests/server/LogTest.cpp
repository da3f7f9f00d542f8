// Log lines stay one line each, whatever text a client put into a name.
#include <gtest/gtest.h>

#include "server/tds/Log.h"

namespace quillmoor::tds {
namespace {

TEST(LogSafe, ControlCharactersCannotBreakOrForgeALine) {
  struct Case {
    std::string_view line;
    const char* written;
  };
  const Case cases[] = {
      {"database Plain, table T: fine", "database Plain, table T: fine"},
      {"table A\nquillmoor-server: forged", "table A\\x0Aquillmoor-server: forged"},
      {"carriage\rreturn\ttab\x7f", "carriage\\x0Dreturn\\x09tab\\x7F"},
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"\xD0\x9A\xD0\x90 \xE7\xA8\x8E", "\xD0\x9A\xD0\x90 \xE7\xA8\x8E"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(LogSafe(c.line), c.written);
}

}  // namespace
}  // namespace quillmoor::tds
