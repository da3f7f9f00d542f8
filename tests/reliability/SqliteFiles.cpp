#include "tests/reliability/SqliteFiles.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <set>

namespace quillmoor::reliability {

namespace {

// A connection closed on every path out.
struct Database {
  sqlite3* handle = nullptr;
  ~Database() { sqlite3_close(handle); }
};

// Every text value of every table in the file.
std::vector<std::string> TextValues(const std::filesystem::path& file) {
  std::vector<std::string> values;
  Database db;
  if (sqlite3_open_v2(file.c_str(), &db.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return values;
  std::vector<std::string> tables;
  sqlite3_exec(
      db.handle, "SELECT name FROM sqlite_master WHERE type = 'table'",
      [](void* out, int, char** columns, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(columns[0]);
        return 0;
      },
      &tables, nullptr);
  for (const auto& table : tables) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    sqlite3_exec(
        db.handle, ("SELECT * FROM " + quoted + "\"").c_str(),
        [](void* out, int count, char** columns, char**) {
          for (int i = 0; i < count; ++i) {
            if (columns[i]) static_cast<std::vector<std::string>*>(out)->push_back(columns[i]);
          }
          return 0;
        },
        &values, nullptr);
  }
  return values;
}

}  // namespace

bool IsSqliteFile(const std::filesystem::path& file) {
  char header[16] = {};
  std::ifstream in(file, std::ios::binary);
  return in.read(header, sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0;
}

std::vector<std::filesystem::path> ServerDatabaseFiles(const std::filesystem::path& dataDirectory) {
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDirectory)) {
    if (entry.is_regular_file() && IsSqliteFile(entry.path())) files.insert(entry.path());
  }
  const std::set<std::filesystem::path> underDataDirectory = files;
  for (const auto& file : underDataDirectory) {
    for (const auto& value : TextValues(file)) {
      const std::filesystem::path named(value);
      std::error_code error;
      if (named.is_absolute() && std::filesystem::is_regular_file(named, error) && IsSqliteFile(named)) {
        files.insert(named);
      }
    }
  }
  return {files.begin(), files.end()};
}

std::string IntegrityCheck(const std::filesystem::path& file) {
  Database db;
  // Read-write, so that SQLite can roll back a hot journal as any opener would.
  if (sqlite3_open_v2(file.c_str(), &db.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return std::string("cannot open: ") + sqlite3_errmsg(db.handle);
  }
  std::string answer;
  char* error = nullptr;
  sqlite3_exec(
      db.handle, "PRAGMA integrity_check",
      [](void* out, int, char** columns, char**) {
        auto& text = *static_cast<std::string*>(out);
        text += (text.empty() ? "" : "; ") + std::string(columns[0] ? columns[0] : "");
        return 0;
      },
      &answer, &error);
  if (error) {
    answer = std::string("integrity_check failed: ") + error;
    sqlite3_free(error);
  }
  return answer;
}

}  // namespace quillmoor::reliability
