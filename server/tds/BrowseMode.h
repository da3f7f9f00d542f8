// Browse information (TABNAME and COLINFO: a row set's base tables and key
// columns) goes only to sessions that ask for it with SET NO_BROWSETABLE ON,
// as SQL Server does; clients that never ask would not expect the tokens.
#pragma once

#include <optional>
#include <string_view>

namespace quillmoor::tds {

// The last SET NO_BROWSETABLE ON / OFF in a batch, outside string literals,
// quoted names and comments; nullopt when the batch has none.
std::optional<bool> BrowseTableSetting(std::u16string_view batch);

}  // namespace quillmoor::tds
