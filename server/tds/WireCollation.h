// The five bytes of TDS's COLLATION that describe a text column: the LCID
// and comparison flags of a Windows collation, or the sort id of a SQL one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillmoor::tds {

// The collation of that name as a column describes it; the server's
// (SQL_Latin1_General_CP1_CI_AS) for an empty name or one not known here.
std::array<uint8_t, 5> WireCollation(std::u16string_view name);

}  // namespace quillmoor::tds
