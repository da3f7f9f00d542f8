// The server's catalogue: the master database file in the data directory,
// listing every database with its data file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/LogFunction.h"
#include "server/engine/Ast.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

struct DatabaseEntry {
  std::u16string name;  // as created
  std::filesystem::path file;
  std::u16string clientFile;  // the data file's name as CREATE DATABASE gave it
  int32_t id = 1;  // DB_ID: master is 1, databases made here count from 5 as on SQL Server
  // Made afresh by every CREATE DATABASE (empty for master): a database made
  // again under the same name and file is told apart from the one dropped.
  std::string token;
  // false when its file shares a file on disk with another database's or
  // the catalogue's: it is not opened, so that neither harms the other.
  bool usable = true;
};

// What DROP DATABASE left behind: the data file the database had, and the
// files beside it that could not be deleted (start-up tries them again).
struct DroppedDatabase {
  std::filesystem::path file;
  std::vector<std::filesystem::path> left;
};

class Catalog {
 public:
  // Opens the master file in dataDirectory, creating both when missing,
  // settles creations that a crash interrupted and brings the files of
  // earlier versions up to date, saying in the log what it could not.
  // Throws std::runtime_error.
  Catalog(std::filesystem::path dataDirectory, const LogFunction& log);

  const std::filesystem::path& masterFile() const { return masterFile_; }

  // The database of that name (without regard to case), master included;
  // databases still being created are not found.
  std::optional<DatabaseEntry> Find(SqliteConnection& master, std::u16string_view name) const;

  // Every database, master first, then in the order they were made (with
  // those whose files may not be opened, as usable says).
  std::vector<DatabaseEntry> List(SqliteConnection& master) const;

  // Carries out CREATE DATABASE: reserves the name, builds the file and
  // then records the database as usable. Throws SqlError.
  void CreateDatabase(SqliteConnection& master, const CreateDatabaseStatement& statement) const;

  // Carries out DROP DATABASE for a database no session uses: marks its entry
  // as being dropped, so that start-up finishes the job after a crash, deletes
  // its files and then the entry. A database whose files are shared with
  // another's (it is not opened) keeps its files. Throws SqlError: 3701 when
  // the database is gone, 50000 when its data file cannot be deleted (the
  // database then stays as it was).
  DroppedDatabase DropDatabase(SqliteConnection& master, std::u16string_view name) const;

 private:
  void Reconcile(SqliteConnection& master) const;
  void FinishDrops(SqliteConnection& master, const LogFunction& log) const;
  void UpgradeFiles(SqliteConnection& master, const LogFunction& log) const;
  void RefuseCollidingFiles(SqliteConnection& master, const LogFunction& log);
  // Throws 5170 when file would share a file on disk with a database's or the catalogue's.
  void CheckFileIsFree(SqliteConnection& master, const std::filesystem::path& file,
                       std::u16string_view clientFile) const;
  DatabaseEntry MasterEntry() const;
  // A row of SELECT name, file, rowid, client_file, token FROM qm_databases.
  DatabaseEntry EntryAt(sqlite3_stmt* row) const;

  std::filesystem::path dataDirectory_;
  std::filesystem::path masterFile_;
  std::set<std::u16string> refusedKeys_;  // folded names of the databases found colliding at start-up

  // The online entries Find has read, by folded name: every USE looks its
  // database up. An entry stops being online only by a drop, which forgets
  // it once the drop's change is committed; an entry Find read is kept only
  // if no drop forgot anything between the start of its read and its
  // keeping (foundGeneration_), so that no read from before a drop's commit
  // outlives the drop.
  mutable std::mutex foundMutex_;
  mutable std::map<std::u16string, DatabaseEntry> found_;
  mutable uint64_t foundGeneration_ = 0;
  void ForgetFound(const std::u16string& nameKey) const;
};

}  // namespace quillmoor::server
