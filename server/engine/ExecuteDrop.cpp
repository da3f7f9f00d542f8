// DROP TABLE and DROP DATABASE.
#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Each name of a DROP is tried in turn, as SQL Server does: a name that is
// not there is reported (unless IF EXISTS) and the others are still dropped;
// any other failure ends the statement. Every refusal but the last is sent
// at once, the last one ends the statement.
template <typename Name, typename DropOne>
StatementOutcome DropEach(ExecutionContext& context, const std::vector<Name>& names, int32_t line, DropOne dropOne) {
  std::optional<SqlError> refused;
  for (const Name& name : names) {
    try {
      dropOne(name);
    } catch (const SqlError& error) {
      if (error.message.number != 3701) throw;
      if (refused) {
        Message earlier = refused->message;
        earlier.line = line;
        context.sink.Error(earlier);
      }
      refused = error;
    }
  }
  if (refused) throw *refused;
  return {};
}

// The table, with the others sessions' statements waiting on the database's
// write gate as for any write; the name is looked up again once the gate is
// held, since another session may have dropped the table meanwhile.
void DropOneTable(ExecutionContext& context, const ObjectName& name, bool ifExists) {
  std::optional<ResolvedTable> resolved;
  try {
    resolved = ResolveTable(context.session, name);
  } catch (const SqlError& error) {
    if (error.message.number != 208) throw;
  }
  if (!resolved) {
    if (ifExists) return;
    throw SqlError(Msg::CannotDropTable, name.written);
  }
  if (context.session.options.fmtOnly) return;
  OpenDatabase& database = *resolved->database;
  StatementTransaction transaction(context.session, database);
  std::optional<TableDef> table = LoadTable(*database.connection, name.name);
  if (!table) {
    if (ifExists) return;
    throw SqlError(Msg::CannotDropTable, name.written);
  }
  DropTable(*database.connection, *table);
  database.TableDropped(table->physical);
  transaction.Commit();
  context.session.users->TableDropped(FoldCase(database.name), table->physical);
  context.session.idle->TableDropped(FoldCase(database.name), table->physical);
}

// Reserves the database against every other session, closes this session's
// own connection to it and removes it with its files.
void DropOneDatabase(ExecutionContext& context, const std::u16string& name, bool ifExists) {
  SessionState& session = context.session;
  if (EqualsIgnoreCase(name, u"master")) throw SqlError(Msg::SystemDatabase, name);
  std::optional<DatabaseEntry> entry = session.catalog->Find(*session.master, name);
  if (!entry) {
    if (ifExists) return;
    throw SqlError(Msg::CannotDropDatabase, name);
  }
  if (EqualsIgnoreCase(entry->name, session.currentDatabase)) throw SqlError(Msg::DatabaseInUse, entry->name);
  if (session.options.fmtOnly) return;
  const std::u16string key = FoldCase(entry->name);
  session.Close(entry->name);
  switch (session.users->BeginDrop(key)) {
    case DatabaseUsers::Reservation::InUse:
      throw SqlError(Msg::DatabaseInUse, entry->name);
    case DatabaseUsers::Reservation::BeingDropped:
      if (ifExists) return;
      throw SqlError(Msg::CannotDropDatabase, name);
    case DatabaseUsers::Reservation::Reserved:
      break;
  }
  try {
    // No session holds the gate now; a database made later under this file
    // starts afresh. The kept connections close while the files are there.
    session.gates->Forget(entry->file);
    session.idle->Forget(key);
    DroppedDatabase dropped = session.catalog->DropDatabase(*session.master, entry->name);
    for (const std::filesystem::path& file : dropped.left)
      context.sink.Info(MakeMessage(Msg::FileLeftBehind, file.string()));
  } catch (const SqlError& error) {
    session.users->EndDrop(key);
    if (ifExists && error.message.number == 3701) return;
    throw;
  }
  session.users->EndDrop(key);
}

}  // namespace

StatementOutcome ExecuteDropTable(ExecutionContext& context, const DropTableStatement& s, int32_t line) {
  return DropEach(context, s.tables, line,
                  [&](const ObjectName& name) { DropOneTable(context, name, s.ifExists); });
}

StatementOutcome ExecuteDropDatabase(ExecutionContext& context, const DropDatabaseStatement& s, int32_t line) {
  if (context.session.TranCount() > 0) throw SqlError(Msg::NotInMultiStatementTransaction, u"DROP DATABASE");
  return DropEach(context, s.databases, line,
                  [&](const std::u16string& name) { DropOneDatabase(context, name, s.ifExists); });
}

}  // namespace quillmoor::server
