// Which sessions use each database: DROP DATABASE refuses a database another
// session uses (3702) and no session opens one while it is being dropped. It
// also tells each session which tables other sessions dropped, so that it lets
// go of the statements it prepared for them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::server {

class DatabaseUsers;

// One session's use of one database, for as long as it keeps the database
// open; destroying it ends the use.
class DatabaseUse {
 public:
  ~DatabaseUse();
  DatabaseUse(const DatabaseUse&) = delete;
  DatabaseUse& operator=(const DatabaseUse&) = delete;

  // The SQLite names of the tables dropped in this database since the last call.
  std::vector<std::string> TakeDroppedTables();

 private:
  friend class DatabaseUsers;
  DatabaseUse(DatabaseUsers& users, std::u16string key) : users_(users), key_(std::move(key)) {}

  DatabaseUsers& users_;
  const std::u16string key_;
  std::vector<std::string> droppedTables_;  // guarded by users_.mutex_
};

class DatabaseUsers {
 public:
  enum class Reservation { Reserved, InUse, BeingDropped };

  // A use of the database of that folded name; nullptr while it is being dropped.
  std::unique_ptr<DatabaseUse> Enter(const std::u16string& key);
  // Reserves the database for dropping: InUse while any session uses it,
  // BeingDropped while another session drops it. Reserved lasts until EndDrop,
  // and while it lasts Enter refuses the database.
  Reservation BeginDrop(const std::u16string& key);
  void EndDrop(const std::u16string& key);
  // Tells every use of the database that the table of that SQLite name is gone.
  void TableDropped(const std::u16string& key, const std::string& physical);

 private:
  friend class DatabaseUse;
  struct Entry {
    std::vector<DatabaseUse*> uses;
    bool dropping = false;
  };
  void Leave(DatabaseUse* use);

  std::mutex mutex_;
  std::map<std::u16string, Entry> entries_;
};

}  // namespace quillmoor::server
