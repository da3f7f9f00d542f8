#include "server/engine/CatalogViews.h"

#include "server/engine/CatalogObjects.h"
#include "server/engine/CatalogResults.h"
#include "server/engine/Collation.h"
#include "server/engine/Convert.h"
#include "server/common/Errors.h"
#include "server/common/ServerFacts.h"
#include "server/common/Text.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

namespace {

using Rows = std::vector<std::vector<Value>>;
const Value kNull = std::monostate{};

// The schemas every database has, with their ids and owners.
struct SchemaRow {
  const char16_t* name;
  int64_t id;
};
constexpr SchemaRow kSchemas[] = {{u"dbo", 1}, {u"guest", 2}, {u"INFORMATION_SCHEMA", 3}, {u"sys", 4}};
constexpr int64_t kDboSchema = 1;
constexpr int64_t kSysSchema = 4;

ColumnDef Column(std::u16string name, SqlType type, int32_t length = 0, bool nullable = false) {
  ColumnDef column;
  column.name = std::move(name);
  column.type = TypeDecl{type, length, type == SqlType::DateTime ? uint8_t{3} : uint8_t{0}};
  column.nullable = nullable;
  return column;
}
ColumnDef Name(std::u16string name, bool nullable = false) {
  return Column(std::move(name), SqlType::NVarChar, 128, nullable);
}
ColumnDef Number(std::u16string name, bool nullable = false) { return Column(std::move(name), SqlType::Int, 0, nullable); }
ColumnDef Flag(std::u16string name) { return Column(std::move(name), SqlType::Bit, 0, true); }

Value Bool(bool b) { return int64_t{b}; }
// A moment in a DATETIME column: rounded to that type's 1/300 s.
Value Optional(std::optional<Timestamp> t) {
  std::optional<Timestamp> rounded = t ? RoundToDateTime(*t) : std::nullopt;
  return rounded ? Value(*rounded) : kNull;
}
Value Optional(std::optional<int32_t> n) { return n ? Value(int64_t{*n}) : kNull; }

std::vector<CatalogObject> Tables(OpenDatabase& database) {
  std::vector<CatalogObject> tables;
  for (CatalogObject& object : ListObjects(database))
    if (object.type == u"TABLE") tables.push_back(std::move(object));
  return tables;
}

// sys.databases: every database with the state and options the engine gives them all.
Rows Databases(SessionState& session, OpenDatabase&) {
  Rows rows;
  for (const DatabaseEntry& entry : session.catalog->List(*session.master)) {
    // A database whose files are refused stays unopened, as SQL Server shows one it cannot recover.
    SqliteConnection* file = entry.usable ? session.Database(entry.name).connection.get() : nullptr;
    rows.push_back({entry.name, int64_t{entry.id}, kNull, file ? Optional(CreationTime(*file)) : kNull,
                    int64_t{kCompatibilityLevel}, file ? Value(DatabaseCollation(*file).name) : kNull, int64_t{0},
                    std::u16string(u"MULTI_USER"), Bool(false), Bool(false), Bool(false), int64_t{file ? 0 : 3},
                    std::u16string(file ? u"ONLINE" : u"RECOVERY_PENDING"), Bool(false), int64_t{0},
                    std::u16string(u"OFF"), Bool(false), int64_t{3}, std::u16string(u"SIMPLE"), Bool(false)});
  }
  return rows;
}

Rows Schemas(SessionState&, OpenDatabase&) {
  Rows rows;
  for (const SchemaRow& schema : kSchemas) rows.push_back({std::u16string(schema.name), schema.id, schema.id});
  return rows;
}

// The columns sys.objects and sys.tables share, for a user table.
std::vector<Value> ObjectColumns(const CatalogObject& table, std::optional<Timestamp> created) {
  return {table.table.name, int64_t{table.objectId}, kNull, kDboSchema, int64_t{0}, Ascii(u"U "),
          std::u16string(u"USER_TABLE"), Optional(created), Optional(created), Bool(false), Bool(false), Bool(false)};
}

// A DEFAULT constraint as sys.objects lists it.
std::vector<Value> DefaultObjectColumns(const CatalogObject& table, const DefaultConstraint& constraint,
                                        std::optional<Timestamp> created) {
  return {constraint.name, kDefaultConstraintIdBase + constraint.id, kNull, kDboSchema, int64_t{table.objectId},
          Ascii(u"D "), std::u16string(u"DEFAULT_CONSTRAINT"), Optional(created), Optional(created),
          Bool(false), Bool(false), Bool(false)};
}

// sys.objects: the user's tables, their primary keys, UNIQUE and DEFAULT constraints. Tables carry no
// date of their own, so they show the database's.
Rows Objects(SessionState&, OpenDatabase& database) {
  std::optional<Timestamp> created = CreationTime(*database.connection);
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    rows.push_back(ObjectColumns(table, created));
    if (!table.table.primaryKeyName.empty())
      rows.push_back({table.table.primaryKeyName, kPrimaryKeyIdBase + table.objectId, kNull, kDboSchema,
                      int64_t{table.objectId}, Ascii(u"PK"), std::u16string(u"PRIMARY_KEY_CONSTRAINT"),
                      Optional(created), Optional(created), Bool(false), Bool(false), Bool(false)});
    for (const IndexDef& index : table.table.indexes)
      if (index.kind == IndexDef::Kind::UniqueConstraint)
        rows.push_back({index.name, kUniqueConstraintIdBase + index.id, kNull, kDboSchema, int64_t{table.objectId},
                        Ascii(u"UQ"), std::u16string(u"UNIQUE_CONSTRAINT"), Optional(created), Optional(created),
                        Bool(false), Bool(false), Bool(false)});
    for (const ColumnDef& column : table.table.columns)
      if (column.defaultValue) rows.push_back(DefaultObjectColumns(table, *column.defaultValue, created));
  }
  return rows;
}

// sys.default_constraints: sys.objects' columns, then the column, the kept text and whether SQL Server named it.
Rows DefaultConstraintRows(SessionState&, OpenDatabase& database) {
  std::optional<Timestamp> created = CreationTime(*database.connection);
  Rows rows;
  for (const CatalogObject& table : Tables(database))
    for (size_t i = 0; i < table.table.columns.size(); ++i) {
      const std::optional<DefaultConstraint>& constraint = table.table.columns[i].defaultValue;
      if (!constraint) continue;
      rows.push_back(DefaultObjectColumns(table, *constraint, created));
      rows.back().emplace_back(static_cast<int64_t>(i + 1));
      rows.back().emplace_back(constraint->definition);
      rows.back().emplace_back(Bool(constraint->systemNamed));
    }
  return rows;
}

Rows TableRows(SessionState&, OpenDatabase& database) {
  std::optional<Timestamp> created = CreationTime(*database.connection);
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    rows.push_back(ObjectColumns(table, created));
    rows.back().emplace_back(static_cast<int64_t>(table.table.columns.size()));
    rows.back().emplace_back(int64_t{1});  // uses_ansi_nulls
  }
  return rows;
}

// The collation of a text column, NULL for other types.
Value CollationOf(const ColumnDef& column) {
  return IsText(column.type.type) ? Value(column.collation.name) : kNull;
}

Rows ColumnRows(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    for (size_t i = 0; i < table.table.columns.size(); ++i) {
      const ColumnDef& c = table.table.columns[i];
      int64_t typeId = FactsOf(c.type.type).systemTypeId;
      rows.push_back({int64_t{table.objectId}, c.name, static_cast<int64_t>(i + 1), typeId, typeId,
                      int64_t{StoredLength(c.type)}, int64_t{StoredPrecision(c.type)}, int64_t{StoredScale(c.type)},
                      CollationOf(c), Bool(c.nullable), Bool(IsText(c.type.type)), Bool(c.identity), Bool(false),
                      c.defaultValue ? kDefaultConstraintIdBase + c.defaultValue->id : int64_t{0}});
    }
  }
  return rows;
}

Rows TypeRows(SessionState&, OpenDatabase&) {
  Rows rows;
  for (const TypeFacts& facts : AllTypeFacts()) {
    rows.push_back({TypeName(facts.type), int64_t{facts.systemTypeId}, int64_t{facts.systemTypeId}, kSysSchema, kNull,
                    int64_t{facts.maxLength}, int64_t{facts.precision}, int64_t{facts.scale},
                    IsText(facts.type) ? Value(ServerCollation().name) : kNull,
                    Bool(true), Bool(false), Bool(false), Bool(false)});
  }
  // sysname: an NVARCHAR(128) of its own user type id, NOT NULL.
  for (const TypeAlias& alias : AllTypeAliases()) {
    const TypeFacts& facts = FactsOf(alias.type.type);
    rows.push_back({std::u16string(alias.name), int64_t{facts.systemTypeId}, int64_t{alias.userTypeId}, kSysSchema,
                    kNull, int64_t{StoredLength(alias.type)}, int64_t{0}, int64_t{0},
                    IsText(facts.type) ? Value(ServerCollation().name) : kNull, Bool(!alias.notNull), Bool(false),
                    Bool(false), Bool(false)});
  }
  return rows;
}

// sys.indexes: the clustered primary key of a table, or the heap of one
// without, then its nonclustered indexes from index_id 2 in the order they were made.
Rows IndexRows(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    bool keyed = !table.table.primaryKeyName.empty();
    rows.push_back({int64_t{table.objectId}, keyed ? Value(table.table.primaryKeyName) : kNull, int64_t{keyed ? 1 : 0},
                    int64_t{keyed ? 1 : 0}, std::u16string(keyed ? u"CLUSTERED" : u"HEAP"), Bool(keyed), Bool(keyed),
                    Bool(false)});
    constexpr int64_t kNonclustered = 2;
    for (size_t i = 0; i < table.table.indexes.size(); ++i) {
      const IndexDef& index = table.table.indexes[i];
      rows.push_back({int64_t{table.objectId}, index.name, static_cast<int64_t>(i + 2), kNonclustered,
                      std::u16string(u"NONCLUSTERED"), Bool(index.Unique()), Bool(false),
                      Bool(index.kind == IndexDef::Kind::UniqueConstraint)});
    }
  }
  return rows;
}

Rows IndexColumnRows(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    for (size_t i = 0; i < table.table.columns.size(); ++i) {
      const ColumnDef& c = table.table.columns[i];
      if (c.keyOrdinal == 0) continue;
      rows.push_back({int64_t{table.objectId}, int64_t{1}, int64_t{c.keyOrdinal}, static_cast<int64_t>(i + 1),
                      int64_t{c.keyOrdinal}, Bool(false), Bool(false)});
    }
    for (size_t i = 0; i < table.table.indexes.size(); ++i) {
      const std::vector<int>& columns = table.table.indexes[i].columns;
      for (size_t k = 0; k < columns.size(); ++k)
        rows.push_back({int64_t{table.objectId}, static_cast<int64_t>(i + 2), static_cast<int64_t>(k + 1),
                        int64_t{columns[k] + 1}, static_cast<int64_t>(k + 1), Bool(false), Bool(false)});
    }
  }
  return rows;
}

Rows InformationTables(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database))
    rows.push_back({database.name, std::u16string(u"dbo"), table.table.name, Ascii(u"BASE TABLE")});
  return rows;
}

Rows InformationColumns(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    for (size_t i = 0; i < table.table.columns.size(); ++i) {
      const ColumnDef& c = table.table.columns[i];
      const TypeFacts& facts = FactsOf(c.type.type);
      bool sized = IsLengthSized(c.type.type);
      Value characters = sized ? Value(int64_t{c.type.length < 0 ? -1 : c.type.length}) : kNull;
      Value octets = sized ? Value(int64_t{StoredLength(c.type)}) : kNull;
      Value precision = facts.radix ? Value(int64_t{StoredPrecision(c.type)}) : kNull;
      Value scale = facts.radix == 10 ? Value(int64_t{StoredScale(c.type)}) : kNull;
      Value dateTimePrecision = IsTimestamp(c.type.type) ? Value(int64_t{DecimalDigits(c.type).value_or(0)}) : kNull;
      Value characterSet = facts.characterSet ? Value(std::u16string(facts.characterSet)) : kNull;
      Value columnDefault = c.defaultValue ? Value(c.defaultValue->definition) : kNull;
      rows.push_back({database.name, std::u16string(u"dbo"), table.table.name, c.name, static_cast<int64_t>(i + 1), columnDefault,
                      Ascii(c.nullable ? u"YES" : u"NO"), TypeName(c.type.type), characters, octets, precision,
                      Optional(facts.radix), scale, dateTimePrecision, characterSet,
                      CollationOf(c)});
    }
  }
  return rows;
}

// The columns of each primary key and UNIQUE constraint (unique indexes are no constraints).
Rows KeyColumnUsage(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    auto add = [&](const std::u16string& constraint, const ColumnDef& column, int64_t ordinal) {
      rows.push_back({database.name, std::u16string(u"dbo"), constraint, database.name, std::u16string(u"dbo"),
                      table.table.name, column.name, ordinal});
    };
    for (const ColumnDef& c : table.table.columns)
      if (c.keyOrdinal > 0) add(table.table.primaryKeyName, c, c.keyOrdinal);
    for (const IndexDef& index : table.table.indexes)
      if (index.kind == IndexDef::Kind::UniqueConstraint)
        for (size_t k = 0; k < index.columns.size(); ++k)
          add(index.name, table.table.columns[static_cast<size_t>(index.columns[k])], static_cast<int64_t>(k + 1));
  }
  return rows;
}

Rows TableConstraints(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const CatalogObject& table : Tables(database)) {
    auto add = [&](const std::u16string& constraint, const char16_t* type) {
      rows.push_back({database.name, std::u16string(u"dbo"), constraint, database.name, std::u16string(u"dbo"),
                      table.table.name, Ascii(type), Ascii(u"NO"), Ascii(u"NO")});
    };
    if (!table.table.primaryKeyName.empty()) add(table.table.primaryKeyName, u"PRIMARY KEY");
    for (const IndexDef& index : table.table.indexes)
      if (index.kind == IndexDef::Kind::UniqueConstraint) add(index.name, u"UNIQUE");
  }
  return rows;
}

Rows Schemata(SessionState&, OpenDatabase& database) {
  Rows rows;
  for (const SchemaRow& schema : kSchemas)
    rows.push_back({database.name, std::u16string(schema.name), std::u16string(schema.name), kNull, kNull,
                    Ascii(u"iso_1")});
  return rows;
}

std::vector<ColumnDef> ObjectColumnDefinitions() {
  return {Name(u"name"),           Number(u"object_id"),
          Number(u"principal_id", true), Number(u"schema_id"),
          Number(u"parent_object_id"), Column(u"type", SqlType::VarChar, 2, true),
          Column(u"type_desc", SqlType::NVarChar, 60, true), Column(u"create_date", SqlType::DateTime, 0, true),
          Column(u"modify_date", SqlType::DateTime, 0, true), Flag(u"is_ms_shipped"),
          Flag(u"is_published"),   Flag(u"is_schema_published")};
}

CatalogViewDefinition View(std::u16string schema, std::u16string name, std::vector<ColumnDef> columns,
                           Rows (*rows)(SessionState&, OpenDatabase&)) {
  CatalogViewDefinition view;
  view.schema = std::move(schema);
  view.definition.name = std::move(name);
  for (size_t i = 0; i < columns.size(); ++i) columns[i].physical = "c" + std::to_string(i + 1);
  view.definition.columns = std::move(columns);
  view.rows = rows;
  return view;
}

std::vector<CatalogViewDefinition> Definitions() {
  std::vector<ColumnDef> tableColumns = ObjectColumnDefinitions();
  tableColumns.push_back(Number(u"max_column_id_used"));
  tableColumns.push_back(Flag(u"uses_ansi_nulls"));
  std::vector<ColumnDef> defaultColumns = ObjectColumnDefinitions();
  defaultColumns.push_back(Number(u"parent_column_id"));
  defaultColumns.push_back(Column(u"definition", SqlType::NVarChar, -1, true));
  defaultColumns.push_back(Flag(u"is_system_named"));
  std::vector<CatalogViewDefinition> views = {
      View(u"sys", u"databases",
           {Name(u"name"), Number(u"database_id"), Number(u"source_database_id", true),
            Column(u"create_date", SqlType::DateTime, 0, true), Number(u"compatibility_level"),
            Name(u"collation_name", true), Number(u"user_access", true),
            Column(u"user_access_desc", SqlType::NVarChar, 60, true), Flag(u"is_read_only"), Flag(u"is_auto_close_on"),
            Flag(u"is_auto_shrink_on"), Number(u"state", true), Column(u"state_desc", SqlType::NVarChar, 60, true),
            Flag(u"is_in_standby"), Number(u"snapshot_isolation_state", true),
            Column(u"snapshot_isolation_state_desc", SqlType::NVarChar, 60, true),
            Flag(u"is_read_committed_snapshot_on"), Number(u"recovery_model", true),
            Column(u"recovery_model_desc", SqlType::NVarChar, 60, true), Flag(u"is_fulltext_enabled")},
           Databases),
      View(u"sys", u"schemas", {Name(u"name"), Number(u"schema_id"), Number(u"principal_id", true)}, Schemas),
      View(u"sys", u"objects", ObjectColumnDefinitions(), Objects),
      View(u"sys", u"tables", tableColumns, TableRows),
      View(u"sys", u"columns",
           {Number(u"object_id"), Name(u"name", true), Number(u"column_id"), Number(u"system_type_id"),
            Number(u"user_type_id"), Number(u"max_length"), Number(u"precision"), Number(u"scale"),
            Name(u"collation_name", true), Flag(u"is_nullable"), Flag(u"is_ansi_padded"), Flag(u"is_identity"),
            Flag(u"is_computed"), Number(u"default_object_id")},
           ColumnRows),
      View(u"sys", u"types",
           {Name(u"name"), Number(u"system_type_id"), Number(u"user_type_id"), Number(u"schema_id"),
            Number(u"principal_id", true), Number(u"max_length"), Number(u"precision"), Number(u"scale"),
            Name(u"collation_name", true), Flag(u"is_nullable"), Flag(u"is_user_defined"), Flag(u"is_assembly_type"),
            Flag(u"is_table_type")},
           TypeRows),
      View(u"sys", u"indexes",
           {Number(u"object_id"), Name(u"name", true), Number(u"index_id"), Number(u"type"),
            Column(u"type_desc", SqlType::NVarChar, 60, true), Flag(u"is_unique"), Flag(u"is_primary_key"),
            Flag(u"is_unique_constraint")},
           IndexRows),
      View(u"sys", u"index_columns",
           {Number(u"object_id"), Number(u"index_id"), Number(u"index_column_id"), Number(u"column_id"),
            Number(u"key_ordinal"), Flag(u"is_descending_key"), Flag(u"is_included_column")},
           IndexColumnRows),
      View(u"INFORMATION_SCHEMA", u"TABLES",
           {Name(u"TABLE_CATALOG", true), Name(u"TABLE_SCHEMA", true), Name(u"TABLE_NAME"),
            Column(u"TABLE_TYPE", SqlType::VarChar, 10, true)},
           InformationTables),
      View(u"INFORMATION_SCHEMA", u"COLUMNS",
           {Name(u"TABLE_CATALOG", true), Name(u"TABLE_SCHEMA", true), Name(u"TABLE_NAME"), Name(u"COLUMN_NAME", true),
            Number(u"ORDINAL_POSITION", true), Column(u"COLUMN_DEFAULT", SqlType::NVarChar, 4000, true),
            Column(u"IS_NULLABLE", SqlType::VarChar, 3, true), Name(u"DATA_TYPE", true),
            Number(u"CHARACTER_MAXIMUM_LENGTH", true), Number(u"CHARACTER_OCTET_LENGTH", true),
            Number(u"NUMERIC_PRECISION", true), Number(u"NUMERIC_PRECISION_RADIX", true),
            Number(u"NUMERIC_SCALE", true), Number(u"DATETIME_PRECISION", true), Name(u"CHARACTER_SET_NAME", true),
            Name(u"COLLATION_NAME", true)},
           InformationColumns),
      View(u"INFORMATION_SCHEMA", u"KEY_COLUMN_USAGE",
           {Name(u"CONSTRAINT_CATALOG", true), Name(u"CONSTRAINT_SCHEMA", true), Name(u"CONSTRAINT_NAME"),
            Name(u"TABLE_CATALOG", true), Name(u"TABLE_SCHEMA", true), Name(u"TABLE_NAME"), Name(u"COLUMN_NAME", true),
            Number(u"ORDINAL_POSITION")},
           KeyColumnUsage),
      View(u"INFORMATION_SCHEMA", u"TABLE_CONSTRAINTS",
           {Name(u"CONSTRAINT_CATALOG", true), Name(u"CONSTRAINT_SCHEMA", true), Name(u"CONSTRAINT_NAME"),
            Name(u"TABLE_CATALOG", true), Name(u"TABLE_SCHEMA", true), Name(u"TABLE_NAME"),
            Column(u"CONSTRAINT_TYPE", SqlType::VarChar, 11, true), Column(u"IS_DEFERRABLE", SqlType::VarChar, 2),
            Column(u"INITIALLY_DEFERRED", SqlType::VarChar, 2)},
           TableConstraints),
      View(u"INFORMATION_SCHEMA", u"SCHEMATA",
           {Name(u"CATALOG_NAME", true), Name(u"SCHEMA_NAME"), Name(u"SCHEMA_OWNER", true),
            Name(u"DEFAULT_CHARACTER_SET_CATALOG", true), Name(u"DEFAULT_CHARACTER_SET_SCHEMA", true),
            Name(u"DEFAULT_CHARACTER_SET_NAME", true)},
           Schemata),
      View(u"sys", u"default_constraints", defaultColumns, DefaultConstraintRows),
  };
  int32_t id = -101;
  for (CatalogViewDefinition& view : views) view.objectId = id--;
  return views;
}

// The temporary table a view's rows go into: of the view's own position,
// so that no name from a query reaches SQLite's SQL.
std::string TemporaryTable(const CatalogViewDefinition& view) {
  return "temp.qm_view_" + std::to_string(-view.objectId);
}

// Replaces the temporary table's rows with the view's rows of now.
void Fill(OpenDatabase& database, const CatalogViewDefinition& view, const Rows& rows, const std::string& table) {
  SqliteConnection& connection = *database.connection;
  const std::vector<ColumnDef>& columns = view.definition.columns;
  std::string definition = "CREATE TABLE IF NOT EXISTS " + table + "(";
  std::string insert = "INSERT INTO " + table + " VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) {
    definition += (i ? ", " : "") + columns[i].physical;
    insert += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  connection.Execute((definition + ")").c_str());
  connection.Execute("SAVEPOINT qm_view");
  try {
    connection.Execute(("DELETE FROM " + table).c_str());
    for (const std::vector<Value>& row : rows) {
      SqliteStatement statement = connection.Prepare(insert + ")");
      for (size_t i = 0; i < row.size(); ++i) BindStored(statement, static_cast<int>(i + 1), row[i]);
      statement.Step();
    }
  } catch (...) {
    connection.Execute("ROLLBACK TO qm_view; RELEASE qm_view");
    throw;
  }
  connection.Execute("RELEASE qm_view");
}

}  // namespace

const std::vector<CatalogViewDefinition>& CatalogViews() {
  static const std::vector<CatalogViewDefinition> views = Definitions();
  return views;
}

const CatalogViewDefinition* FindCatalogView(std::u16string_view schema, std::u16string_view name) {
  for (const CatalogViewDefinition& view : CatalogViews())
    if (EqualsIgnoreCase(view.schema, schema) && EqualsIgnoreCase(view.definition.name, name)) return &view;
  return nullptr;
}

std::optional<TableDef> CatalogViewShape(const ObjectName& name) {
  const CatalogViewDefinition* view = FindCatalogView(name.schema, name.name);
  if (!view) return std::nullopt;
  return view->definition;
}

std::optional<ResolvedTable> ResolveCatalogView(SessionState& session, const ObjectName& name) {
  const CatalogViewDefinition* view = FindCatalogView(name.schema, name.name);
  if (!view) return std::nullopt;
  OpenDatabase* database = &session.Current();
  try {
    if (!name.database.empty()) database = &session.Database(name.database);
  } catch (const SqlError& error) {
    if (error.message.number == 911) throw SqlError(Msg::InvalidObjectName, name.written);
    throw;
  }
  TableDef table = view->definition;
  table.physical = TemporaryTable(*view);
  Fill(*database, *view, view->rows(session, *database), table.physical);
  return ResolvedTable{database, std::move(table), database->name + u"." + view->schema + u"." + view->definition.name};
}

}  // namespace quillmoor::server
