// Bulk load as bcp tools and drivers' bulk-copy calls send it: the statement
// INSERT BULK names the table and columns, then a BULK_LOAD message carries
// COLMETADATA and one ROW token per row. The rows go into the table as
// parameterised INSERTs would, typed and code unit for code unit, in one
// transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/Message.h"
#include "server/common/SessionSource.h"
#include "server/tds/Protocol.h"
#include "server/tds/Requests.h"

namespace quillmoor::tds {

struct InsertBulk {
  std::u16string table;                // as written: one to three identifiers with their dots
  std::vector<std::u16string> columns;  // as written, each one identifier
  // WITH (KEEP_NULLS): a NULL sent stays NULL; without it a NULL sent for a
  // column takes the column's default, as bcp tools expect.
  bool keepNulls = false;
  // WITH (ORDER (...)): as written, each one identifier. The rows are taken
  // in the order sent whatever it says; only its columns are checked.
  std::vector<std::u16string> orderColumns;
};

// nullopt when the batch is not an INSERT BULK statement made of plain or
// delimited identifiers; the engine then answers it as any other batch.
std::optional<InsertBulk> ParseInsertBulk(std::u16string_view batch);

struct BulkRows {
  std::vector<std::u16string> columnNames;     // as COLMETADATA names them
  std::vector<std::vector<RpcParameter>> rows;  // one value per column
};

// The BULK_LOAD message. Fails (nullopt, *error set) on a stream that is not
// COLMETADATA then ROW tokens and an optional DONE, or on TEXT, NTEXT and
// IMAGE columns.
std::optional<BulkRows> DecodeBulkLoad(std::span<const uint8_t> payload, TdsVersion version, std::string* error);

struct BulkOutcome {
  uint64_t rows = 0;                    // inserted
  std::optional<server::Message> error;  // the first, after which nothing was kept
};

// SQL Server's error when bulk's table or one of its columns does not exist
// (208, 207), as the INSERT BULK statement itself gets it; nullopt when both do.
std::optional<server::Message> CheckBulkTarget(const InsertBulk& bulk, server::Session& session);

// Inserts every row into bulk's table, all or none; a NULL value goes in as
// DEFAULT unless bulk keeps nulls.
BulkOutcome LoadBulkRows(const InsertBulk& bulk, const BulkRows& rows, server::Session& session);

}  // namespace quillmoor::tds
