#include "server/engine/Catalog.h"

#include <cstring>
#include <stdexcept>

#include "server/engine/DataFile.h"
#include "server/common/Errors.h"
#include "server/engine/RandomHex.h"
#include "server/engine/Schema.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr std::u16string_view kMaster = u"master";

void InitialiseMaster(SqliteConnection& master) {
  master.Execute("PRAGMA journal_mode=WAL");
  master.Execute("BEGIN IMMEDIATE");
  InitialiseSchema(master);
  RecordCreationTime(master);
  master.Execute(
      "CREATE TABLE IF NOT EXISTS qm_databases("
      " name BLOB NOT NULL, name_key BLOB NOT NULL UNIQUE, file TEXT NOT NULL, client_file BLOB NOT NULL,"
      " state TEXT NOT NULL, token TEXT NOT NULL)");
  master.Execute("COMMIT");
}

void MarkOnline(SqliteConnection& master, std::u16string_view nameKey) {
  SqliteStatement online = master.Prepare("UPDATE qm_databases SET state = 'online' WHERE name_key = ?1");
  BindUtf16(online, 1, nameKey);
  online.Step();
}

void RemoveEntry(SqliteConnection& master, std::u16string_view nameKey) {
  SqliteStatement remove = master.Prepare("DELETE FROM qm_databases WHERE name_key = ?1");
  BindUtf16(remove, 1, nameKey);
  remove.Step();
}

void SetState(SqliteConnection& master, std::u16string_view nameKey, const char* state) {
  SqliteStatement set = master.Prepare("UPDATE qm_databases SET state = ?2 WHERE name_key = ?1");
  BindUtf16(set, 1, nameKey);
  set.BindText(2, state);
  set.Step();
}

}  // namespace

Catalog::Catalog(std::filesystem::path dataDirectory, const LogFunction& log)
    : dataDirectory_(std::move(dataDirectory)), masterFile_(dataDirectory_ / "master.mdf") {
  std::error_code ec;
  std::filesystem::create_directories(dataDirectory_, ec);
  if (ec) throw std::runtime_error("cannot create the data directory " + dataDirectory_.string() + ": " + ec.message());
  try {
    auto master = SqliteConnection::Open(masterFile_, true);
    InitialiseMaster(*master);
    Reconcile(*master);
    FinishDrops(*master, log);
    RefuseCollidingFiles(*master, log);
    UpgradeFiles(*master, log);
  } catch (const SqlError& error) {
    throw std::runtime_error("cannot open the catalogue " + masterFile_.string() + ": " +
                             ToUtf8(error.message.text).value_or("storage error"));
  }
}

// A database whose creation was cut short is either finished (its file is in
// place and carries the entry's token) or forgotten, leaving no pending file,
// so that a retry gets a clear answer.
void Catalog::Reconcile(SqliteConnection& master) const {
  struct Pending {
    std::u16string nameKey;
    std::filesystem::path file;
    std::string token;
  };
  std::vector<Pending> pending;
  {
    SqliteStatement list = master.Prepare("SELECT name_key, file, token FROM qm_databases WHERE state = 'creating'");
    while (list.Step()) {
      pending.push_back({ColumnUtf16(list.handle(), 0),
                         reinterpret_cast<const char*>(sqlite3_column_text(list.handle(), 1)),
                         reinterpret_cast<const char*>(sqlite3_column_text(list.handle(), 2))});
    }
  }
  for (const Pending& p : pending) {
    std::error_code ec;
    std::filesystem::remove(PendingDataFilePath(p.file), ec);
    bool finished = DataFileToken(p.file) == p.token;
    if (finished) MarkOnline(master, p.nameKey);
    else RemoveEntry(master, p.nameKey);
  }
}

// Every database file written before text keys followed their collation
// gets them now; one that cannot be opened is left to report itself when used.
void Catalog::UpgradeFiles(SqliteConnection& master, const LogFunction& log) const {
  std::vector<DatabaseEntry> databases;
  for (DatabaseEntry& entry : List(master))
    if (entry.usable) databases.push_back(std::move(entry));
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  for (const DatabaseEntry& database : databases) {
    std::string name = ToUtf8(database.name).value_or("?");
    try {
      std::unique_ptr<SqliteConnection> own;
      SqliteConnection* db = &master;
      if (database.file != masterFile_) {
        own = SqliteConnection::Open(database.file, false);
        db = own.get();
      }
      for (const std::u16string& table : UpgradeSchema(*db))
        say("database " + name + ", table " + ToUtf8(table).value_or("?") + ": its key holds values that are equal under " +
            ToUtf8(ServerCollation().name).value_or("") +
            " (they differ only in case or trailing blanks); every row is kept and the key is checked as before, "
            "code unit by code unit");
    } catch (const SqlError& error) {
      say("database " + name + ": could not bring its file up to date (" +
          ToUtf8(error.message.text).value_or("storage error") + ")");
    }
  }
}

namespace {

struct FileEntry {
  std::u16string nameKey;
  std::u16string name;
  std::filesystem::path file;
};

// Every database the catalogue lists, in the order they were created,
// whatever their state.
std::vector<FileEntry> ListFiles(SqliteConnection& master) {
  std::vector<FileEntry> entries;
  SqliteStatement list = master.Prepare("SELECT name_key, name, file FROM qm_databases ORDER BY rowid");
  while (list.Step())
    entries.push_back({ColumnUtf16(list.handle(), 0), ColumnUtf16(list.handle(), 1),
                       reinterpret_cast<const char*>(sqlite3_column_text(list.handle(), 2))});
  return entries;
}

}  // namespace

// Files that an earlier version let two databases share (one's file another's
// -wal, say) would let SQLite truncate one through the other: every database
// in such a pair is left closed, and the log says why.
void Catalog::RefuseCollidingFiles(SqliteConnection& master, const LogFunction& log) {
  const std::vector<FileEntry> entries = ListFiles(master);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string other;
    if (DataFilesCollide(entries[i].file, masterFile_)) other = "the catalogue";
    for (size_t j = 0; j < entries.size() && other.empty(); ++j)
      if (j != i && DataFilesCollide(entries[i].file, entries[j].file))
        other = "database " + ToUtf8(entries[j].name).value_or("?");
    if (other.empty()) continue;
    refusedKeys_.insert(entries[i].nameKey);
    if (log)
      log("database " + ToUtf8(entries[i].name).value_or("?") + " is not opened: its file " + entries[i].file.string() +
          " shares a file on disk with " + other);
  }
}

void Catalog::CheckFileIsFree(SqliteConnection& master, const std::filesystem::path& file,
                              std::u16string_view clientFile) const {
  if (DataFilesCollide(file, masterFile_)) throw SqlError(Msg::FileExists, clientFile);
  for (const FileEntry& entry : ListFiles(master))
    if (DataFilesCollide(file, entry.file)) throw SqlError(Msg::FileExists, clientFile);
}

std::optional<DatabaseEntry> Catalog::Find(SqliteConnection& master, std::u16string_view name) const {
  if (EqualsIgnoreCase(name, kMaster)) return MasterEntry();
  std::u16string nameKey = FoldCase(name);
  uint64_t generation = 0;
  {
    std::lock_guard lock(foundMutex_);
    if (auto known = found_.find(nameKey); known != found_.end()) return known->second;
    generation = foundGeneration_;
  }
  SqliteStatement find =
      master.Prepare("SELECT name, file, rowid, client_file, token FROM qm_databases"
                     " WHERE name_key = ?1 AND state = 'online'");
  BindUtf16(find, 1, nameKey);
  if (!find.Step()) return std::nullopt;
  DatabaseEntry entry = EntryAt(find.handle());
  std::lock_guard lock(foundMutex_);
  if (foundGeneration_ == generation) found_.insert_or_assign(std::move(nameKey), entry);
  return entry;
}

void Catalog::ForgetFound(const std::u16string& nameKey) const {
  std::lock_guard lock(foundMutex_);
  found_.erase(nameKey);
  ++foundGeneration_;
}

// The ids of the system databases SQL Server has and this server has not
// (tempdb, model, msdb) stay unused, so that a database made here has the id
// it would have as the first user database there.
DatabaseEntry Catalog::EntryAt(sqlite3_stmt* row) const {
  constexpr int32_t kFirstUserDatabaseId = 5;
  DatabaseEntry entry{ColumnUtf16(row, 0), reinterpret_cast<const char*>(sqlite3_column_text(row, 1)),
                      ColumnUtf16(row, 3), static_cast<int32_t>(sqlite3_column_int64(row, 2)) + kFirstUserDatabaseId - 1,
                      reinterpret_cast<const char*>(sqlite3_column_text(row, 4))};
  entry.usable = !refusedKeys_.contains(FoldCase(entry.name));
  return entry;
}

DatabaseEntry Catalog::MasterEntry() const {
  return DatabaseEntry{std::u16string(kMaster), masterFile_, Widen(masterFile_.string()), 1, {}};
}

std::vector<DatabaseEntry> Catalog::List(SqliteConnection& master) const {
  std::vector<DatabaseEntry> entries{MasterEntry()};
  SqliteStatement list = master.Prepare("SELECT name, file, rowid, client_file, token FROM qm_databases"
                                       " WHERE state = 'online' ORDER BY rowid");
  while (list.Step()) entries.push_back(EntryAt(list.handle()));
  return entries;
}

void Catalog::CreateDatabase(SqliteConnection& master, const CreateDatabaseStatement& statement) const {
  std::filesystem::path file;
  std::u16string clientFile;
  if (!statement.fileName.empty()) {
    clientFile = statement.fileName;
    std::optional<std::filesystem::path> mapped = MapDataFilePath(dataDirectory_, clientFile);
    if (!mapped) throw SqlError(Msg::FileActivation, clientFile);
    file = *mapped;
  } else {
    file = DefaultDataFilePath(dataDirectory_, statement.name);
    clientFile = Widen(file.string());
  }
  Collation collation = ServerCollation();
  if (!statement.collation.empty()) {
    std::optional<Collation> named = FindCollation(statement.collation);
    if (!named) throw SqlError(Msg::InvalidCollation, statement.collation);
    collation = *named;
  }
  std::u16string nameKey = FoldCase(statement.name);
  std::string token = RandomHex(32);
  // Reserve the name first, so that two sessions creating the same database
  // cannot both succeed; the entry stays invisible until the file is done.
  master.Execute("BEGIN IMMEDIATE");
  try {
    SqliteStatement exists = master.Prepare("SELECT 1 FROM qm_databases WHERE name_key = ?1");
    BindUtf16(exists, 1, nameKey);
    if (EqualsIgnoreCase(statement.name, kMaster) || exists.Step()) throw SqlError(Msg::DatabaseExists, statement.name);
    // Checked while the catalogue is locked, so that two creations cannot both take the same file.
    CheckFileIsFree(master, file, clientFile);
    SqliteStatement reserve = master.Prepare(
        "INSERT INTO qm_databases(name, name_key, file, client_file, state, token)"
        " VALUES (?1, ?2, ?3, ?4, 'creating', ?5)");
    BindUtf16(reserve, 1, statement.name);
    BindUtf16(reserve, 2, nameKey);
    reserve.BindText(3, file.string());
    BindUtf16(reserve, 4, clientFile);
    reserve.BindText(5, token);
    reserve.Step();
  } catch (...) {
    master.Execute("ROLLBACK");
    throw;
  }
  master.Execute("COMMIT");
  try {
    CreateDriveFolder(dataDirectory_, clientFile);
    int64_t size = statement.sizeBytes > 0 ? statement.sizeBytes : 0;
    CreateDataFile(file, size, token, collation, clientFile);
  } catch (...) {
    RemoveEntry(master, nameKey);
    throw;
  }
  MarkOnline(master, nameKey);
}

DroppedDatabase Catalog::DropDatabase(SqliteConnection& master, std::u16string_view name) const {
  const std::u16string nameKey = FoldCase(name);
  DroppedDatabase dropped;
  std::u16string stored;
  const bool shared = refusedKeys_.contains(nameKey);
  master.Execute("BEGIN IMMEDIATE");
  try {
    {
      SqliteStatement find = master.Prepare("SELECT name, file FROM qm_databases WHERE name_key = ?1 AND state = 'online'");
      BindUtf16(find, 1, nameKey);
      if (!find.Step()) throw SqlError(Msg::CannotDropDatabase, name);
      stored = ColumnUtf16(find.handle(), 0);
      dropped.file = reinterpret_cast<const char*>(sqlite3_column_text(find.handle(), 1));
    }
    if (shared) RemoveEntry(master, nameKey);
    else SetState(master, nameKey, "dropping");
  } catch (...) {
    master.Execute("ROLLBACK");
    throw;
  }
  // The catalogue is synced on commit: from here a crash ends with the database gone.
  master.Execute("COMMIT");
  ForgetFound(nameKey);
  if (shared) return dropped;
  if (int error = DeleteDataFile(dropped.file, dropped.left)) {
    SetState(master, nameKey, "online");
    throw SqlError(Msg::DataFileNotDeleted, stored, dropped.file.string(), std::strerror(error));
  }
  if (dropped.left.empty()) RemoveEntry(master, nameKey);
  return dropped;
}

// A drop that a crash cut short is finished: its files are deleted (unless
// they are shared with another database's or the catalogue's) and its entry
// goes. Files that still cannot be deleted keep the entry, named in the log.
void Catalog::FinishDrops(SqliteConnection& master, const LogFunction& log) const {
  const std::vector<FileEntry> entries = ListFiles(master);
  std::vector<std::u16string> dropping;
  {
    SqliteStatement list = master.Prepare("SELECT name_key FROM qm_databases WHERE state = 'dropping'");
    while (list.Step()) dropping.push_back(ColumnUtf16(list.handle(), 0));
  }
  for (const std::u16string& key : dropping) {
    const FileEntry* self = nullptr;
    for (const FileEntry& entry : entries)
      if (entry.nameKey == key) self = &entry;
    if (!self) continue;
    bool shared = DataFilesCollide(self->file, masterFile_);
    for (const FileEntry& entry : entries)
      if (&entry != self && DataFilesCollide(self->file, entry.file)) shared = true;
    std::vector<std::filesystem::path> left;
    int error = shared ? 0 : DeleteDataFile(self->file, left);
    if (error) left.push_back(self->file);
    if (left.empty()) {
      RemoveEntry(master, key);
      continue;
    }
    if (log)
      for (const std::filesystem::path& file : left)
        log("database " + ToUtf8(self->name).value_or("?") + " was dropped, but its file " + file.string() +
            " could not be deleted; it is tried again at the next start");
  }
}

}  // namespace quillmoor::server
