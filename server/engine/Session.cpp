#include "server/engine/Session.h"

#include <cstring>

#include "server/engine/CatalogViews.h"
#include "server/common/Errors.h"
#include "server/engine/StackRoom.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Asked by SQLite in the middle of a long statement: whether the client
// called the request off (the sink polls the connection for an attention).
// A write stops only outside BEGIN TRAN, where SQLite's undoing the whole
// transaction undoes just the statement; inside, it would take the
// transaction's earlier work with it, so the write runs to its end.
bool RequestWasCancelled(void* session, bool writing) {
  auto* state = static_cast<SessionState*>(session);
  if (writing && state->TranCount() > 0) return false;
  return state->requestSink && state->requestSink->Cancelled();
}

}  // namespace

void SessionState::InterruptOnCancel() {
  if (master) master->InterruptWhen(&RequestWasCancelled, this);
  for (auto& [name, database] : open_) database.connection->InterruptWhen(&RequestWasCancelled, this);
}

OpenDatabase& SessionState::Database(std::u16string_view name) {
  std::u16string key = FoldCase(name);
  auto found = open_.find(key);
  if (found != open_.end()) return found->second;
  // The use begins before the catalogue is read, so that a drop either sees
  // this session or has removed the database before it is looked up.
  std::unique_ptr<DatabaseUse> use = users->Enter(key);
  if (!use) throw SqlError(Msg::DatabaseMissing, name);
  std::optional<DatabaseEntry> entry = catalog->Find(*master, name);
  if (!entry) throw SqlError(Msg::DatabaseMissing, name);
  if (!entry->usable) throw SqlError(Msg::DatabaseFilesInaccessible, entry->name);
  OpenDatabase database;
  database.name = entry->name;
  database.use = std::move(use);
  database.gate_ = gates->For(entry->file);
  TableCache tables;
  std::unique_ptr<SqliteConnection> connection = idle->Take(*entry, tables);
  if (!connection) {
    try {
      connection = SqliteConnection::Open(entry->file, false, SqliteConnection::Sync::Shared);
    } catch (const SqlError&) {
      throw SqlError(Msg::DatabaseFilesInaccessible, entry->name);
    }
  }
  database.connection = DatabaseConnection(std::move(connection), std::move(tables), idle, *entry);
  database.collation = DatabaseCollation(*database.connection);
  database.connection->InterruptWhen(&RequestWasCancelled, this);
  return open_.emplace(std::move(key), std::move(database)).first->second;
}

// Every database the transaction wrote to is committed (or rolled back) and
// its gate opened, even when one of them fails; a commit returns once every
// database's commit is durable (GroupCommit.h).
void SessionState::EndTransaction(bool commit) {
  tranCount_ = 0;
  std::optional<SqlError> failure;
  std::vector<std::pair<WriteGate*, uint64_t>> committed;
  for (auto& [key, database] : open_) {
    if (!database.inUserTransaction_) continue;
    database.inUserTransaction_ = false;
    try {
      if (commit) {
        database.connection->Execute("COMMIT");
        committed.emplace_back(database.gate_.get(), database.gate_->Commits().Written());
      } else if (database.connection->InTransaction()) {
        database.connection->Execute("ROLLBACK");
      }
      if (!commit) KeepIdentityGaps(*database.connection, database.identitiesTaken_, false);
      database.identitiesTaken_.clear();
    } catch (const SqlError& error) {
      database.identitiesTaken_.clear();
      if (database.connection->InTransaction()) database.connection->Execute("ROLLBACK");
      if (!failure) failure = error;
    }
    database.gate_->Release();
  }
  for (auto& [gate, ticket] : committed) {
    try {
      gate->Commits().WaitDurable(ticket);
    } catch (const SqlError& error) {
      if (!failure) failure = error;
    }
  }
  if (failure) throw *failure;
}

void SessionState::BeginImplicitTransaction() {
  if (options.implicitTransactions && tranCount_ == 0) tranCount_ = 1;
}

void SessionState::CommitTransaction() {
  if (tranCount_ == 0) throw SqlError(Msg::CommitWithoutBegin);
  if (--tranCount_ == 0) EndTransaction(true);
}

void SessionState::RollbackTransaction() {
  if (tranCount_ == 0) throw SqlError(Msg::RollbackWithoutBegin);
  EndTransaction(false);
}

void SessionState::AbortTransaction() {
  if (tranCount_ > 0) EndTransaction(false);
}

void SessionState::Close(std::u16string_view name) { open_.erase(FoldCase(name)); }

void SessionState::SettleBetweenRequests() {
  const std::u16string current = FoldCase(currentDatabase);
  for (auto it = open_.begin(); it != open_.end();) {
    for (const std::string& table : it->second.use->TakeDroppedTables())
      it->second.connection->ForgetStatementsOn(table);
    if (it->first != current && !it->second.inUserTransaction_) it = open_.erase(it);
    else ++it;
  }
}

namespace {

// How long a writer waits for another session's transaction when the session
// set no LOCK_TIMEOUT of its own.
constexpr std::chrono::milliseconds kDefaultLockTimeout{30'000};

// How long a writer of the session waits: as its LOCK_TIMEOUT says (0 fails
// at once, -1 or any negative waits for as long as it takes), or until a
// cancel of the running request.
struct LockWait {
  std::optional<std::chrono::milliseconds> timeout;
  std::function<bool()> cancelled;
};

LockWait LockWaitOf(const SessionState& session) {
  LockWait wait{kDefaultLockTimeout, {}};
  if (session.options.lockTimeout) {
    if (*session.options.lockTimeout < 0) wait.timeout.reset();
    else wait.timeout = std::chrono::milliseconds(*session.options.lockTimeout);
  }
  if (ResultSink* sink = session.requestSink) wait.cancelled = [sink] { return sink->Cancelled(); };
  return wait;
}

// A wait that ended before the write could begin: 1222, or the cancel.
void ThrowUnlessAcquired(WriteGate::Wait waited) {
  switch (waited) {
    case WriteGate::Wait::Acquired:
      return;
    case WriteGate::Wait::TimedOut:
      throw SqlError(Msg::LockTimeout);
    case WriteGate::Wait::Cancelled:
      throw RequestCancelled();
  }
}

void AcquireGate(SessionState& session, WriteGate& gate) {
  const LockWait wait = LockWaitOf(session);
  ThrowUnlessAcquired(gate.Acquire(wait.timeout, wait.cancelled));
}

}  // namespace

namespace {

constexpr int32_t kMaxNestingLevel = 32;

}  // namespace

NestingScope::NestingScope(SessionState& session) : session_(session) {
  if (session_.nestingLevel >= kMaxNestingLevel) throw SqlError(Msg::NestingLimit);
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  ++session_.nestingLevel;
}

std::optional<ResolvedTable> FindTable(SessionState& session, const ObjectName& name) {
  // The catalogue views are read through ResolveCatalogView; only writes come here.
  if (FindCatalogView(name.schema, name.name)) throw SqlError(Msg::CatalogNotUpdatable);
  if (!name.schema.empty() && !EqualsIgnoreCase(name.schema, u"dbo")) return std::nullopt;
  OpenDatabase* database;
  try {
    database = &session.Database(name.database.empty() ? std::u16string_view(session.currentDatabase) : name.database);
  } catch (const SqlError& error) {
    if (error.message.number == 911) return std::nullopt;
    throw;
  }
  std::optional<TableDef> table =
      database->connection.tables().Find(*database->connection, name.name, database->DefinitionsEpoch());
  if (!table) return std::nullopt;
  std::u16string qualified = database->name + u".dbo." + table->name;
  return ResolvedTable{database, std::move(*table), std::move(qualified)};
}

ResolvedTable ResolveTable(SessionState& session, const ObjectName& name) {
  std::optional<ResolvedTable> found = FindTable(session, name);
  if (!found) throw SqlError(Msg::InvalidObjectName, name.written);
  return std::move(*found);
}

namespace {

// Every write statement begins and ends its transaction while it holds the
// database's gate: from the connection's cache of compiled statements, rather
// than compiled anew each time as Execute does.
void RunCompiledOnce(SqliteConnection& db, const char* sql) { db.Prepare(sql).Step(); }

}  // namespace

StatementTransaction::StatementTransaction(SessionState& session, OpenDatabase& database)
    : database_(database), nested_(session.TranCount() > 0) {
  bool begin = !nested_ || !database.inUserTransaction_;
  if (begin) {
    AcquireGate(session, *database.gate_);
    try {
      RunCompiledOnce(*database.connection, "BEGIN IMMEDIATE");
    } catch (...) {
      database.gate_->Release();
      throw;
    }
    if (nested_) database.inUserTransaction_ = true;
    else ownsGate_ = true;
  }
  if (nested_) RunCompiledOnce(*database.connection, "SAVEPOINT qm_statement");
}

StatementTransaction::~StatementTransaction() {
  if (!done_) {
    try {
      if (nested_)
        database_.connection->Execute("ROLLBACK TO qm_statement; RELEASE qm_statement");
      else if (database_.connection->InTransaction())
        database_.connection->Execute("ROLLBACK");
      // Inside BEGIN TRAN the marks stay until the transaction ends: its
      // own rollback undoes them once more.
      KeepIdentityGaps(*database_.connection, database_.identitiesTaken_, nested_);
      if (!nested_) database_.identitiesTaken_.clear();
    } catch (const SqlError&) {
      if (!nested_) database_.identitiesTaken_.clear();
      // The connection is left as SQLite left it; the next statement reports any problem.
    }
  }
  if (ownsGate_) database_.gate_->Release();
}

// A statement of its own is durable before it is reported, but the gate
// opens first, so that the next writer's commit can join the next flush
// while this one's runs (GroupCommit.h).
void StatementTransaction::Commit() {
  RunCompiledOnce(*database_.connection, nested_ ? "RELEASE qm_statement" : "COMMIT");
  done_ = true;
  if (nested_) return;
  database_.identitiesTaken_.clear();
  GroupCommit& commits = database_.gate_->Commits();
  const uint64_t ticket = commits.Written();
  if (ownsGate_) database_.gate_->Release();
  ownsGate_ = false;
  commits.WaitDurable(ticket);
}

void WriteCombined(SessionState& session, OpenDatabase& database, const CombinedWrites::Unit& write) {
  const LockWait wait = LockWaitOf(session);
  ThrowUnlessAcquired(database.gate_->Combined().Run(write, wait.timeout, wait.cancelled));
}

}  // namespace quillmoor::server
