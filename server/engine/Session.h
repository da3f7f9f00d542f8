// The state of one client session and the helpers its statements share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Catalog.h"
#include "server/engine/Collation.h"
#include "server/engine/CombinedWrites.h"
#include "server/engine/Convert.h"
#include "server/engine/DatabaseUsers.h"
#include "server/common/DateTime.h"
#include "server/common/ResultSink.h"
#include "server/common/SessionSource.h"
#include "server/common/Values.h"
#include "server/engine/IdleConnections.h"
#include "server/engine/ParseCache.h"
#include "server/engine/Schema.h"
#include "server/engine/SessionRegistry.h"
#include "server/engine/Sqlite.h"
#include "server/engine/TypeStorage.h"
#include "server/engine/WriteGate.h"

namespace quillmoor::server {

struct SessionOptions {
  bool nocount = false;
  bool quotedIdentifier = true;
  bool implicitTransactions = false;
  bool xactAbort = false;
  bool fmtOnly = false;  // row sets describe their columns but carry no rows; nothing is changed
  bool noExec = false;   // statements are read but not carried out
  DateOrder dateOrder = DateOrder::MDY;
  int64_t rowCountLimit = 0;  // SET ROWCOUNT, applied to SELECT; 0: no limit
  // SET LOCK_TIMEOUT in milliseconds (-1: no limit); empty until set, when a
  // writer waits at most the server's default.
  std::optional<int64_t> lockTimeout;
  std::u16string language = u"us_english";
  // The switches @@OPTIONS reports, one bit each: at first those SQL Server's
  // ODBC and OLE DB drivers set at login (ANSI_WARNINGS, ANSI_PADDING,
  // ANSI_NULLS, ARITHABORT, QUOTED_IDENTIFIER, ANSI_NULL_DFLT_ON,
  // CONCAT_NULL_YIELDS_NULL), which is how this engine behaves.
  int32_t reportedSwitches = 5496;
};

class SessionState;
class StatementTransaction;

// A database the session has opened, with its own SQLite connection. Its
// part in the session's transaction (the write gate, whether BEGIN TRAN
// holds it, the identity values taken) is the session's and its statement
// transactions' to change.
class OpenDatabase {
 public:
  std::u16string name;
  Collation collation;  // the one it was created with: its new columns' and its constants'.
  // Declared before the connection, so that the connection is given back
  // (IdleConnections.h) before the use ends.
  std::unique_ptr<DatabaseUse> use;
  DatabaseConnection connection;  // with the definitions of the tables read through it

  // The last identity value of each table handed out by the statement that
  // is writing on the session's connection: a rollback undoes the rows but
  // not the values, as SQL Server leaves the gap instead of handing them out
  // again.
  IdentityMarks& IdentitiesTaken() { return identitiesTaken_; }
  // The table's identity starts over (TRUNCATE): no gap of its to keep.
  void ForgetIdentities(int64_t table) { identitiesTaken_.erase(table); }
  bool InUserTransaction() const { return inUserTransaction_; }
  // The database's shared writer connection lets go of its statements on a
  // SQLite table the running statement dropped (it holds the gate).
  void TableDropped(std::string_view physical) { gate_->TableDropped(physical); }
  // The file's definitions epoch (WriteGate.h), for the table cache.
  uint64_t DefinitionsEpoch() const { return gate_->DefinitionsEpoch(); }

 private:
  friend class SessionState;
  friend class StatementTransaction;
  friend void WriteCombined(SessionState& session, OpenDatabase& database, const CombinedWrites::Unit& write);

  std::shared_ptr<WriteGate> gate_;
  bool inUserTransaction_ = false;  // the gate and BEGIN IMMEDIATE held for BEGIN TRAN
  IdentityMarks identitiesTaken_;
};

struct PreparedBatch {
  std::u16string definitions;
  std::vector<ParameterDefinition> parameters;
  std::u16string statement;
};

// The state of one session. Its transaction keeps these invariants, which
// only its methods (and StatementTransaction, the write of one statement)
// change:
//  1. TranCount() is how deep BEGIN TRAN nests (an implicit transaction
//     counts 1); 0 outside a transaction. COMMIT at 0 is 3902, ROLLBACK at 0
//     is 3903; ROLLBACK undoes every level at once.
//  2. A database is in the user transaction (its write gate held, BEGIN
//     IMMEDIATE open on its connection) only while TranCount() > 0; it joins
//     when a statement first writes to it inside the transaction.
//  3. When TranCount() falls to 0, every database in the transaction is
//     committed (or rolled back) and its gate opened, even when one of them
//     fails; a commit returns once every one is durable.
//  4. Outside a transaction a database's gate is held only while one
//     statement writes (StatementTransaction) or while the leader of the
//     combined writes writes a batch of them (WriteCombined), and never
//     between requests.
//  5. Identity values handed out by a transaction that is rolled back are
//     recorded as used, so that they are never handed out again.
//  6. Each database the session uses has one SQLite connection, the
//     session's own, opened on first use (or taken from the engine's idle
//     connections); between requests only the current database and those
//     in the transaction stay open, the others' connections go idle. A
//     combined write is the exception: it runs on the database's shared
//     writer connection (CombinedWrites.h), outside any transaction.
//  7. An error that ends the call chain, XACT_ABORT with any error, and the
//     session's end roll the whole transaction back (AbortTransaction).
class SessionState {
 public:
  const Catalog* catalog = nullptr;
  WriteGates* gates = nullptr;
  IdleConnections* idle = nullptr;
  const SessionRegistry* sessions = nullptr;
  std::unique_ptr<SessionRegistry::Entry> registration;
  DatabaseUsers* users = nullptr;
  int32_t spid = 0;
  ClientIdentity client;
  std::u16string serverName;
  SessionOptions options;
  std::u16string currentDatabase;
  std::unique_ptr<SqliteConnection> master;
  std::optional<int64_t> lastIdentity;
  int64_t lastRowCount = 0;
  int32_t lastError = 0;
  std::map<int32_t, PreparedBatch> prepared;
  int32_t nextHandle = 1;
  // The texts this session ran lately, parsed.
  ParseCache parsed;
  // The sink of the request that is running, asked about cancels while a
  // statement waits for a database.
  ResultSink* requestSink = nullptr;
  // How many procedure calls and EXEC texts the running statement is inside.
  int32_t nestingLevel = 0;

  // The database of that name, opened on first use; 911 when it does not exist.
  OpenDatabase& Database(std::u16string_view name);
  OpenDatabase& Current() { return Database(currentDatabase); }

  // @@TRANCOUNT.
  int32_t TranCount() const { return tranCount_; }
  // BEGIN TRAN: one level deeper.
  void BeginTransaction() { ++tranCount_; }
  // Under SET IMPLICIT_TRANSACTIONS ON a statement that reads or writes a
  // table opens a transaction when none is open.
  void BeginImplicitTransaction();
  // COMMIT: one level out; the last level commits every database (3902
  // outside a transaction).
  void CommitTransaction();
  // ROLLBACK: every level undone (3903 outside a transaction).
  void RollbackTransaction();
  // Rolls back whatever transaction is open, if any.
  void AbortTransaction();
  // Closes the database when the session has it open; the caller makes sure
  // it is neither the current database nor in the user transaction.
  void Close(std::u16string_view name);
  // Between requests the session keeps open only its current database and
  // those its transaction holds, so that an idle session keeps no other
  // database from being dropped; and it lets go of the statements it
  // prepared for tables that were dropped.
  void SettleBetweenRequests();
  // Lets a cancel of the running request end the statements of every
  // connection the session has open (see SqliteConnection::InterruptWhen);
  // set when a request begins, as the state may have moved since the
  // connection opened.
  void InterruptOnCancel();

 private:
  friend class StatementTransaction;

  // Ends the user transaction on every database: COMMIT or ROLLBACK.
  void EndTransaction(bool commit);

  std::map<std::u16string, OpenDatabase> open_;  // by folded name
  int32_t tranCount_ = 0;
};

// One level of procedure call or EXEC of a text, for as long as it runs:
// 217 beyond SQL Server's 32 levels, 8631 when the thread's stack runs low.
class NestingScope {
 public:
  explicit NestingScope(SessionState& session);
  ~NestingScope() { --session_.nestingLevel; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  SessionState& session_;
};

// A table found by name, with the database it lives in.
struct ResolvedTable {
  OpenDatabase* database = nullptr;
  TableDef table;
  std::u16string qualifiedName;  // Database.dbo.Table, as 2628 and 515 name it
};

// Resolves [database.][schema.]table; 208 when there is no such table, 259
// for a catalogue view (SELECT reads those through ResolveCatalogView).
ResolvedTable ResolveTable(SessionState& session, const ObjectName& name);

// As ResolveTable, but nullopt when there is no such table: the batch check
// asks about tables that a USE or CREATE TABLE in the same batch may yet
// provide, and a thrown 208 for each would cost more than the lookup.
std::optional<ResolvedTable> FindTable(SessionState& session, const ObjectName& name);

// The write of one statement: the database's gate and BEGIN IMMEDIATE (so
// that the identity step and the row are one atomic unit across sessions),
// committed before the result is reported; inside BEGIN TRAN a savepoint
// undoes just the statement and the gate stays held until the transaction ends.
class StatementTransaction {
 public:
  StatementTransaction(SessionState& session, OpenDatabase& database);
  ~StatementTransaction();
  StatementTransaction(const StatementTransaction&) = delete;
  StatementTransaction& operator=(const StatementTransaction&) = delete;
  void Commit();

 private:
  OpenDatabase& database_;
  bool nested_;
  bool ownsGate_ = false;
  bool done_ = false;
};

// Runs write as a statement of its own, combined with other sessions'
// auto-commit writes to the database (CombinedWrites.h): it waits as a
// StatementTransaction would (LOCK_TIMEOUT, 1222; a cancel ends the wait),
// and returns once the write is durable, or throws what it threw. The
// session is outside any transaction, and write touches nothing bound to
// the session's own connection.
void WriteCombined(SessionState& session, OpenDatabase& database, const CombinedWrites::Unit& write);

}  // namespace quillmoor::server
