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
#include "server/engine/Convert.h"
#include "server/engine/DatabaseUsers.h"
#include "server/common/DateTime.h"
#include "server/common/ResultSink.h"
#include "server/common/SessionSource.h"
#include "server/common/Values.h"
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

// A database the session has opened, with its own SQLite connection.
struct OpenDatabase {
  std::u16string name;
  Collation collation;  // the one it was created with: its new columns' and its constants'.
  // Declared before the connection, so that the connection is closed before the use ends.
  std::unique_ptr<DatabaseUse> use;
  std::unique_ptr<SqliteConnection> connection;
  std::shared_ptr<WriteGate> gate;
  bool inUserTransaction = false;  // the gate and BEGIN IMMEDIATE held for BEGIN TRAN
  // The last identity value each table (by id) handed out in the open
  // transaction: a rollback undoes the rows but not these, as SQL Server
  // leaves the gap instead of handing the values out again.
  std::map<int64_t, int64_t> identitiesTaken;
};

struct PreparedBatch {
  std::u16string definitions;
  std::vector<ParameterDefinition> parameters;
  std::u16string statement;
};

struct SessionState {
  const Catalog* catalog = nullptr;
  WriteGates* gates = nullptr;
  const SessionRegistry* sessions = nullptr;
  std::unique_ptr<SessionRegistry::Entry> registration;
  DatabaseUsers* users = nullptr;
  int32_t spid = 0;
  ClientIdentity client;
  std::u16string serverName;
  SessionOptions options;
  std::u16string currentDatabase;
  std::unique_ptr<SqliteConnection> master;
  std::map<std::u16string, OpenDatabase> open;  // by folded name
  int32_t tranCount = 0;
  std::optional<int64_t> lastIdentity;
  int64_t lastRowCount = 0;
  int32_t lastError = 0;
  std::map<int32_t, PreparedBatch> prepared;
  int32_t nextHandle = 1;
  // The sink of the request that is running, asked about cancels while a
  // statement waits for a database.
  ResultSink* requestSink = nullptr;
  // How many procedure calls and EXEC texts the running statement is inside.
  int32_t nestingLevel = 0;

  // The database of that name, opened on first use; 911 when it does not exist.
  OpenDatabase& Database(std::u16string_view name);
  OpenDatabase& Current() { return Database(currentDatabase); }
  // Ends the user transaction on every database: COMMIT or ROLLBACK.
  void EndTransaction(bool commit);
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
  OpenDatabase* database;
  TableDef table;
  std::u16string qualifiedName;  // Database.dbo.Table, as 2628 and 515 name it
};

// Resolves [database.][schema.]table; 208 when there is no such table, 259
// for a catalogue view (SELECT reads those through ResolveCatalogView).
ResolvedTable ResolveTable(SessionState& session, const ObjectName& name);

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

}  // namespace quillmoor::server
