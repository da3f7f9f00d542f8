// The objects a database shows to catalogue queries: its tables, and the
// catalogue views every database has.
#pragma once

#include <string>
#include <vector>

#include "server/engine/Schema.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// A primary key is an object of its own in SQL Server (sys.objects,
// OBJECT_NAME): its id is this plus its table's.
inline constexpr int64_t kPrimaryKeyIdBase = 1'000'000'000;
// A UNIQUE constraint's id is this plus its index's (unique in the database file).
inline constexpr int64_t kUniqueConstraintIdBase = 1'500'000'000;
// A DEFAULT constraint's id is this plus its own (unique in the database file).
inline constexpr int64_t kDefaultConstraintIdBase = 1'750'000'000;

struct CatalogObject {
  std::u16string schema;  // dbo for tables, sys or INFORMATION_SCHEMA for the views
  std::u16string type;    // as sp_tables reports it: TABLE, SYSTEM TABLE or VIEW
  int32_t objectId = 0;   // OBJECT_ID: a table's own id, negative for the views
  TableDef table;
};

// Tables first, in the order they were made, then the catalogue views.
std::vector<CatalogObject> ListObjects(OpenDatabase& database);

// The object of that name in the database; the schema, when given, must be its own.
std::optional<CatalogObject> FindObject(OpenDatabase& database, std::u16string_view schema,
                                        std::u16string_view name);

}  // namespace quillmoor::server
