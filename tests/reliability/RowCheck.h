// Compares what a table holds with what the load's clients sent.
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/InsertLoad.h"
#include "tests/support/OdbcClient.h"

namespace quillmoor::reliability {

// Id, First and Second of every row of the load table.
std::vector<test::OdbcRow> ReadLoadTable(test::OdbcClient& client, std::u16string_view table);

// One line per fault: a row whose texts no client sent (or only half of
// them), an Id or an insert stored twice, an acknowledged insert missing.
// Unacknowledged attempts may be present once or not at all. Shows the
// first 20 faults and how many more there are.
std::vector<std::string> CheckLoadTable(const std::vector<test::OdbcRow>& rows, const LoadResult& load);

}  // namespace quillmoor::reliability
