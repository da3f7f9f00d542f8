// One call of a catalogue procedure, and what the procedures share: the
// database the call describes, its arguments matched to the procedure's
// formals, and the way names are matched against patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/engine/CatalogObjects.h"
#include "server/engine/ProcedureSignatures.h"
#include "server/engine/Session.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

struct CatalogCall {
  SessionState& session;
  OpenDatabase& database;
  const ProcedureSignature& procedure;
  Arguments arguments;  // one per formal of procedure
  ResultSink& sink;

  // The argument given for the formal of that name (without '@'), or nullptr.
  const Parameter* Argument(std::u16string_view formal) const;
};

// A name matches a catalogue argument when the argument is absent, or is a
// LIKE pattern (or, with usePattern false, a name) that matches it.
bool NameMatches(const std::optional<std::u16string>& argument, std::u16string_view name, bool usePattern = true);

// A qualifier names the database the call describes, or none: SQL Server
// refuses any other (15250).
void CheckQualifier(const CatalogCall& call, const Parameter* qualifier);

// Whether the call asks for ODBC 3's codes (@ODBCVer 3 or more).
bool Odbc3(const Parameter* version);

// ODBC's code for the type: SQL_TYPE_TIMESTAMP (93) for ODBC 3 callers, SQL_TIMESTAMP (11) for ODBC 2 ones.
int64_t OdbcCode(const TypeFacts& facts, bool odbc3);

// The tables (and views) whose names and schemas match, in the order sp_tables lists them.
std::vector<CatalogObject> MatchingObjects(OpenDatabase& database, const std::optional<std::u16string>& name,
                                           const std::optional<std::u16string>& owner, bool usePattern);

// Sorting key of names: without regard to case, as the collation orders them.
bool NameLess(std::u16string_view a, std::u16string_view b);

// How sp_columns and sp_sproc_columns describe a column or parameter, from
// DATA_TYPE to IS_NULLABLE: the result columns, and one row's values.
std::vector<ColumnInfo> DescriptionColumns();
struct Described {
  TypeDecl type;
  std::u16string typeName;  // "int identity" for an identity column
  bool nullable = true;
  std::optional<std::u16string> columnDefault;
  int64_t ordinal = 0;
};
std::vector<Value> DescriptionValues(const Described& described, bool odbc3);

// The procedures kept in files of their own.
int32_t TablePrivileges(CatalogCall& call);
int32_t ColumnPrivileges(CatalogCall& call);
int32_t ProcedureColumns(CatalogCall& call);
int32_t HelpText(CatalogCall& call);

}  // namespace quillmoor::server
