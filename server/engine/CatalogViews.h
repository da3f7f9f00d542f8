// The catalogue views (sys.databases, sys.tables, sys.columns, ...,
// INFORMATION_SCHEMA.TABLES, ...): read-only tables with SQL Server's column
// names and types whose rows are made from the engine's own catalogue each
// time a query reads one. The rows go into a temporary table of the
// session's connection, so that the query runs as over any table: select
// list, WHERE, ORDER BY and TOP behave the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Schema.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

struct CatalogViewDefinition {
  std::u16string schema;  // sys or INFORMATION_SCHEMA
  int32_t objectId = 0;   // negative, as SQL Server numbers its system objects
  TableDef definition;    // the view's name and columns
  // The rows of the view as seen from database.
  std::vector<std::vector<Value>> (*rows)(SessionState& session, OpenDatabase& database) = nullptr;
};

const std::vector<CatalogViewDefinition>& CatalogViews();

// The view of that schema and name (without regard to case), or nullptr.
const CatalogViewDefinition* FindCatalogView(std::u16string_view schema, std::u16string_view name);

// The columns of the catalogue view name names, for checking a query before
// it runs; nullopt when name is no catalogue view.
std::optional<TableDef> CatalogViewShape(const ObjectName& name);

// SELECT's source when name is a catalogue view ([database.]sys.tables):
// its rows, made now, as a table of that database's connection. nullopt
// when name is no catalogue view.
std::optional<ResolvedTable> ResolveCatalogView(SessionState& session, const ObjectName& name);

}  // namespace quillmoor::server
