// CREATE DATABASE, USE, CREATE TABLE and CREATE INDEX.
#include "server/common/Errors.h"
#include "server/engine/DefaultConstraints.h"
#include "server/engine/Defaults.h"
#include "server/engine/Executors.h"
#include "server/engine/Indexes.h"
#include "server/engine/RandomHex.h"
#include "server/common/Text.h"

namespace quillmoor::server {

StatementOutcome ExecuteCreateDatabase(ExecutionContext& context, const CreateDatabaseStatement& statement) {
  if (context.session.TranCount() > 0) throw SqlError(Msg::NotInMultiStatementTransaction, u"CREATE DATABASE");
  context.session.catalog->CreateDatabase(*context.session.master, statement);
  return {};
}

StatementOutcome ExecuteUse(ExecutionContext& context, const UseStatement& statement) {
  OpenDatabase& database = context.session.Database(statement.database);
  std::u16string previous = context.session.currentDatabase;
  context.session.currentDatabase = database.name;
  context.sink.DatabaseChanged(previous, database.name);
  context.sink.Info(MakeMessage(Msg::DatabaseContextChanged, database.name));
  return {};
}

namespace {

// SQL Server names an unnamed key PK__<table>__<16 hex digits>, an unnamed
// UNIQUE constraint UQ__<table>__<16 hex digits>.
std::u16string GeneratedKeyName(std::u16string_view prefix, std::u16string_view table) {
  return std::u16string(prefix) + u"__" + std::u16string(table.substr(0, 8)) + u"__" + Widen(RandomHex(16));
}

// The key columns of an index as positions in the table, checked as SQL
// Server checks them: each named once, each there, none of a MAX type.
std::vector<int> IndexColumns(const TableDef& table, const std::vector<std::u16string>& names) {
  std::vector<int> columns;
  for (const std::u16string& name : names) {
    int column = table.Find(name);
    if (column < 0) throw SqlError(Msg::IndexColumnMissing, name);
    for (int previous : columns)
      if (previous == column) throw SqlError(Msg::IndexColumnRepeated, table.columns[static_cast<size_t>(column)].name);
    const ColumnDef& def = table.columns[static_cast<size_t>(column)];
    if (IsText(def.type.type) && def.type.length < 0) throw SqlError(Msg::IndexKeyTypeInvalid, def.name, table.name);
    columns.push_back(column);
  }
  return columns;
}

// The table's UNIQUE constraints, named as written or as SQL Server names
// them; a name must be new to the database and to the statement.
std::vector<IndexDef> UniqueConstraints(const std::vector<UniqueDefinition>& uniques, const TableDef& table,
                                        SqliteConnection& db) {
  std::vector<IndexDef> constraints;
  for (const UniqueDefinition& unique : uniques) {
    IndexDef index;
    index.kind = IndexDef::Kind::UniqueConstraint;
    index.name = unique.name.empty() ? GeneratedKeyName(u"UQ", table.name) : unique.name;
    bool repeated = EqualsIgnoreCase(index.name, table.primaryKeyName) || EqualsIgnoreCase(index.name, table.name);
    for (const IndexDef& previous : constraints) repeated = repeated || EqualsIgnoreCase(previous.name, index.name);
    if (repeated || ObjectNameTaken(db, index.name))
      throw SqlError(Msg::ObjectExists, index.name).Then(Msg::ConstraintNotCreated);
    try {
      index.columns = IndexColumns(table, unique.columns);
    } catch (const SqlError& error) {
      throw SqlError(error).Then(Msg::ConstraintNotCreated);
    }
    constraints.push_back(std::move(index));
  }
  return constraints;
}

// The checks SQL Server makes of a table definition, in its order.
void Validate(const CreateTableStatement& s, std::vector<std::u16string>& key) {
  const std::u16string& table = s.table.name;
  // First, so that the checks below, which compare columns pairwise, stay bounded.
  constexpr size_t kMaxTableColumns = 4096;
  if (s.columns.size() > kMaxTableColumns) throw SqlError(Msg::TooManyColumns, s.columns[kMaxTableColumns].name, table);
  int identities = 0;
  for (size_t i = 0; i < s.columns.size(); ++i) {
    const ColumnDefinition& c = s.columns[i];
    for (size_t j = 0; j < i; ++j)
      if (EqualsIgnoreCase(s.columns[j].name, c.name)) throw SqlError(Msg::DuplicateColumn, c.name, table);
    if (c.identity) {
      if (++identities > 1) throw SqlError(Msg::MultipleIdentity, table);
      if (!FactsOf(c.type.type).identityCapable || c.nullable.value_or(false))
        throw SqlError(Msg::IdentityType, c.name);
      if (c.increment == 0) throw SqlError(Msg::ZeroIdentityIncrement, c.name);
    }
  }
  size_t keys = s.primaryKeys.size();
  for (const ColumnDefinition& c : s.columns)
    if (c.primaryKey) ++keys;
  if (keys > 1) throw SqlError(Msg::MultiplePrimaryKeys, table);
  if (!s.primaryKeys.empty()) key = s.primaryKeys.front();
  for (const ColumnDefinition& c : s.columns)
    if (c.primaryKey) key = {c.name};
  for (const std::u16string& name : key) {
    const ColumnDefinition* column = nullptr;
    for (const ColumnDefinition& c : s.columns)
      if (EqualsIgnoreCase(c.name, name)) column = &c;
    if (!column) throw SqlError(Msg::IndexColumnMissing, name).Then(Msg::ConstraintNotCreated);
    if (column->nullable.value_or(false)) throw SqlError(Msg::NullablePrimaryKey, table);
    if (IsText(column->type.type) && column->type.length < 0)
      throw SqlError(Msg::IndexKeyTypeInvalid, column->name, table).Then(Msg::ConstraintNotCreated);
  }
}

// A text column compares under its COLLATE clause or else under the
// database's collation; other types take no COLLATE clause.
Collation ColumnCollation(const ColumnDefinition& c, const OpenDatabase& database) {
  if (c.collation.empty()) return database.collation;
  if (!IsText(c.type.type)) throw SqlError(Msg::CollateOnNonText, TypeName(c.type.type));
  std::optional<Collation> named = FindCollation(c.collation);
  if (!named) throw SqlError(Msg::InvalidCollation, c.collation);
  return *named;
}

// Every row there is takes the column's default, computed once.
void FillWithDefault(ExecutionContext& context, const ResolvedTable& resolved, size_t column) {
  const TableDef& table = resolved.table;
  std::vector<std::optional<Expr>> expressions = DefaultExpressions(table);
  Value value = DefaultValueFor(context, expressions[column], table.columns[column], resolved.qualifiedName,
                                u"ALTER TABLE");
  SqliteStatement update =
      resolved.database->connection->Prepare("UPDATE " + table.physical + " SET " + table.columns[column].physical + " = ?1");
  BindStored(update, 1, value);
  update.Step();
}

}  // namespace

// The new columns go after the others. In the rows there are they hold
// NULL, or their default when they are NOT NULL or their default says WITH
// VALUES; a NOT NULL one without a default needs a table without rows
// (4901). A default FOR a column there is applies to rows inserted later.
StatementOutcome ExecuteAlterTableAdd(ExecutionContext& context, const AlterTableAddStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  TableDef& table = resolved.table;
  SqliteConnection& db = *resolved.database->connection;
  std::vector<ColumnDef> added;
  std::vector<bool> fillsRows;
  std::vector<std::u16string> names;
  bool needsEmpty = false;
  for (const ColumnDefinition& c : s.columns) {
    bool taken = table.Find(c.name) >= 0;
    for (const ColumnDef& other : added) taken = taken || EqualsIgnoreCase(other.name, c.name);
    if (taken) throw SqlError(Msg::DuplicateColumn, c.name, table.name);
    if (c.identity || c.primaryKey) throw SqlError(Msg::UnsupportedAddedColumn, c.name);
    ColumnDef column;
    column.name = c.name;
    column.type = c.type;
    column.collation = ColumnCollation(c, *resolved.database);
    column.nullable = c.nullable.value_or(true);
    column.defaultValue = ColumnDefault(context, c, table.name, db, names);
    fillsRows.push_back(column.defaultValue && (!column.nullable || c.defaults.front().withValues));
    needsEmpty = needsEmpty || (!column.nullable && !column.defaultValue);
    added.push_back(std::move(column));
  }
  std::vector<std::pair<int, DefaultConstraint>> forExisting;
  for (const DefaultForColumnDefinition& d : s.defaults)
    forExisting.emplace_back(table.Find(d.column), DefaultForColumn(context, d, table, db, names));
  constexpr size_t kMaxTableColumns = 4096;
  if (table.columns.size() + added.size() > kMaxTableColumns)
    throw SqlError(Msg::TooManyColumns, added[kMaxTableColumns - table.columns.size()].name, table.name);
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, *resolved.database);
  if (needsEmpty) {
    SqliteStatement any = db.Prepare("SELECT 1 FROM " + table.physical + " LIMIT 1");
    if (any.Step())
      for (const ColumnDef& column : added)
        if (!column.nullable && !column.defaultValue) throw SqlError(Msg::NotNullColumnOnRows, column.name, table.name);
  }
  for (size_t k = 0; k < added.size(); ++k) {
    AddColumn(db, table, std::move(added[k]));
    size_t index = table.columns.size() - 1;
    ColumnDef& column = table.columns[index];
    if (!column.defaultValue) continue;
    AddDefault(db, table, index, *column.defaultValue);
    if (fillsRows[k]) FillWithDefault(context, resolved, index);
  }
  for (auto& [column, constraint] : forExisting) {
    AddDefault(db, table, static_cast<size_t>(column), constraint);
    table.columns[static_cast<size_t>(column)].defaultValue = std::move(constraint);
  }
  // The added columns' UNIQUE constraints, over the rows already there.
  for (IndexDef& index : UniqueConstraints(s.uniques, table, db)) {
    try {
      AddIndex(db, table, index);
    } catch (const ConstraintViolation&) {
      throw SqlError(Msg::DuplicateKeyAtCreation, u"dbo." + table.name, index.name, StoredDuplicate(db, table, index))
          .Then(Msg::ConstraintNotCreated);
    }
  }
  transaction.Commit();
  return {};
}

// DEFAULT and UNIQUE constraints go; every name is checked before any goes,
// so that a refused one (3728, or a primary key, which stays) leaves them all.
StatementOutcome ExecuteDropConstraints(ExecutionContext& context, const AlterTableDropConstraintStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  const TableDef& table = resolved.table;
  std::vector<int64_t> defaults;
  std::vector<const IndexDef*> uniques;
  for (const std::u16string& name : s.constraints) {
    if (EqualsIgnoreCase(name, table.primaryKeyName)) throw SqlError(Msg::PrimaryKeyKept, name);
    bool found = false;
    for (const ColumnDef& column : table.columns)
      if (column.defaultValue && EqualsIgnoreCase(column.defaultValue->name, name)) {
        defaults.push_back(column.defaultValue->id);
        found = true;
      }
    for (const IndexDef& index : table.indexes)
      if (index.kind == IndexDef::Kind::UniqueConstraint && EqualsIgnoreCase(index.name, name)) {
        uniques.push_back(&index);
        found = true;
      }
    if (!found && !s.ifExists) throw SqlError(Msg::NotAConstraint, name);
  }
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, *resolved.database);
  SqliteConnection& db = *resolved.database->connection;
  for (int64_t id : defaults) RemoveDefault(db, id);
  for (const IndexDef* index : uniques) RemoveIndex(db, *index);
  transaction.Commit();
  return {};
}

StatementOutcome ExecuteCreateTable(ExecutionContext& context, const CreateTableStatement& s) {
  if (!s.table.schema.empty() && !EqualsIgnoreCase(s.table.schema, u"dbo"))
    throw SqlError(Msg::UnknownSchema, s.table.schema);
  OpenDatabase& database = s.table.database.empty() ? context.session.Current() : context.session.Database(s.table.database);
  std::vector<std::u16string> key;
  Validate(s, key);
  TableDef table;
  table.name = s.table.name;
  if (!key.empty())
    table.primaryKeyName = s.constraintName.empty() ? GeneratedKeyName(u"PK", table.name) : s.constraintName;
  for (const ColumnDefinition& c : s.columns) {
    ColumnDef column;
    column.name = c.name;
    column.type = c.type;
    column.identity = c.identity;
    column.seed = c.seed;
    column.increment = c.increment;
    column.collation = ColumnCollation(c, database);
    for (size_t k = 0; k < key.size(); ++k)
      if (EqualsIgnoreCase(key[k], c.name)) column.keyOrdinal = static_cast<int>(k + 1);
    // Identity and key columns are NOT NULL unless declared otherwise
    // (which Validate refused); others allow NULL by default.
    column.nullable = c.nullable.value_or(!c.identity && column.keyOrdinal == 0);
    table.columns.push_back(std::move(column));
  }
  std::vector<IndexDef> constraints = UniqueConstraints(s.uniques, table, *database.connection);
  std::vector<std::u16string> names = {table.primaryKeyName};
  for (const IndexDef& index : constraints) names.push_back(index.name);
  for (size_t i = 0; i < s.columns.size(); ++i)
    table.columns[i].defaultValue = ColumnDefault(context, s.columns[i], table.name, *database.connection, names);
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, database);
  if (!CreateTable(*database.connection, table)) throw SqlError(Msg::ObjectExists, table.name);
  for (IndexDef& index : constraints) AddIndex(*database.connection, table, index);
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].defaultValue) AddDefault(*database.connection, table, i, *table.columns[i].defaultValue);
  transaction.Commit();
  return {};
}

StatementOutcome ExecuteCreateIndex(ExecutionContext& context, const CreateIndexStatement& s) {
  std::optional<ResolvedTable> resolved;
  try {
    resolved = ResolveTable(context.session, s.table);
  } catch (const SqlError& error) {
    if (error.message.number == 208) throw SqlError(Msg::IndexTableMissing, s.table.written);
    throw;
  }
  const TableDef& table = resolved->table;
  for (const IndexDef& existing : table.indexes)
    if (EqualsIgnoreCase(existing.name, s.name)) throw SqlError(Msg::IndexExists, s.name, table.name);
  if (EqualsIgnoreCase(table.primaryKeyName, s.name)) throw SqlError(Msg::IndexExists, s.name, table.name);
  IndexDef index;
  index.name = s.name;
  index.kind = s.unique ? IndexDef::Kind::UniqueIndex : IndexDef::Kind::Index;
  index.columns = IndexColumns(table, s.columns);
  if (context.session.options.fmtOnly) return {};
  SqliteConnection& db = *resolved->database->connection;
  StatementTransaction transaction(context.session, *resolved->database);
  try {
    AddIndex(db, table, index);
  } catch (const ConstraintViolation&) {
    throw SqlError(Msg::DuplicateKeyAtCreation, u"dbo." + table.name, index.name, StoredDuplicate(db, table, index));
  }
  transaction.Commit();
  return {};
}

}  // namespace quillmoor::server
