#include "server/engine/DataFile.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "server/common/Errors.h"
#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Splits on both separators, drops "." and empty parts and resolves "..";
// false when ".." would leave the root.
bool NormaliseComponents(std::u16string_view path, std::vector<std::u16string>& parts) {
  std::u16string part;
  auto flush = [&]() {
    if (part == u"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  return flush();
}

// Windows error numbers and texts, as SQL Server quotes them in 5123.
std::u16string WindowsError(int posixError) {
  switch (posixError) {
    case EACCES:
    case EPERM:
    case EROFS:
      return u"5(Access is denied.)";
    case ENOSPC:
    case EDQUOT:
      return u"112(There is not enough space on the disk.)";
    default:
      return u"3(The system cannot find the path specified.)";
  }
}

void SyncPath(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Grows the new file to sizeBytes with a zero-filled table that is dropped
// again: the pages stay in the file as free pages, which SQLite reuses for
// data, so the space is reserved the way SQL Server preallocates its file.
void Preallocate(SqliteConnection& db, int64_t sizeBytes) {
  constexpr int64_t kChunk = 64 * 1024 * 1024;
  db.Execute("CREATE TABLE qm_fill(b BLOB)");
  int64_t remaining = sizeBytes;
  while (remaining > 0) {
    int64_t chunk = remaining < kChunk ? remaining : kChunk;
    SqliteStatement fill = db.Prepare("INSERT INTO qm_fill(b) VALUES (zeroblob(?1))");
    fill.BindInt(1, chunk);
    fill.Step();
    remaining -= chunk;
  }
  db.Execute("DROP TABLE qm_fill");
}

void BuildFile(const std::filesystem::path& pending, int64_t sizeBytes, const std::string& token,
               const Collation& collation) {
  auto db = SqliteConnection::Open(pending, true);
  // Nothing needs undoing while the file is still private, so it is built
  // without a journal; it becomes a WAL database before it is moved.
  db->Execute("PRAGMA auto_vacuum=NONE");
  db->Execute("PRAGMA journal_mode=OFF");
  db->Execute("BEGIN");
  InitialiseSchema(*db);
  {
    SqliteStatement put = db->Prepare("INSERT INTO qm_properties(key, value) VALUES ('creation_token', ?1)");
    put.BindText(1, token);
    put.Step();
  }
  RecordDatabaseCollation(*db, collation);
  RecordCreationTime(*db);
  db->Execute("COMMIT");
  if (sizeBytes > 0) Preallocate(*db, sizeBytes);
  db->Execute("PRAGMA journal_mode=WAL");
  db.reset();
  SyncPath(pending, O_RDONLY);
}

// Moves pending to target unless target exists; false when it does.
bool MoveIntoPlace(const std::filesystem::path& pending, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
  if (::link(pending.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return false;
    throw SqlError(Msg::Storage, "cannot move the new data file into place");
  }
  ::unlink(pending.c_str());
  return true;
}

}  // namespace

std::optional<std::filesystem::path> MapDataFilePath(const std::filesystem::path& dataDirectory,
                                                     std::u16string_view clientPath) {
  if (clientPath.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::vector<std::u16string> parts;
  std::filesystem::path base;
  bool windows = clientPath.size() >= 3 && clientPath[1] == u':' && (clientPath[2] == u'\\' || clientPath[2] == u'/') &&
                 ((clientPath[0] >= u'a' && clientPath[0] <= u'z') || (clientPath[0] >= u'A' && clientPath[0] <= u'Z'));
  if (windows) {
    char drive = static_cast<char>(FoldChar(clientPath[0]));
    base = dataDirectory / std::string(1, drive);
    if (!NormaliseComponents(clientPath.substr(3), parts)) return std::nullopt;
  } else if (!clientPath.empty() && clientPath[0] == u'/' && (clientPath.size() < 2 || clientPath[1] != u'/')) {
    base = "/";
    if (!NormaliseComponents(clientPath.substr(1), parts)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (parts.empty()) return std::nullopt;
  std::filesystem::path local = base;
  for (const std::u16string& part : parts) {
    std::optional<std::string> utf8 = ToUtf8(part);
    if (!utf8) return std::nullopt;
    local /= *utf8;
  }
  return local;
}

namespace {

// Characters kept in a default file name: ASCII letters, digits, '_' and
// '-', and everything beyond ASCII but the C1 controls and the separators
// of lines and paragraphs.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool KeptInFileName(char16_t c) {
  if (c < 0x80)
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
  return c >= 0xA0 && c != 0x2028 && c != 0x2029;
}

// A default file name keeps at most this many bytes of the database name, so
// that name, hash and extension stay well inside a file name's 255 bytes.
constexpr size_t kMaxNameBytes = 120;

std::string NameHash(std::u16string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a over the code units
  for (char16_t c : name) {
    hash = (hash ^ (c & 0xFF)) * 16777619u;
    hash = (hash ^ (c >> 8)) * 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

}  // namespace

std::filesystem::path DefaultDataFilePath(const std::filesystem::path& dataDirectory, std::u16string_view database) {
  std::u16string kept;
  bool lossy = false;
  for (size_t i = 0; i < database.size(); ++i) {
    const char16_t c = database[i];
    const bool pair = IsHighSurrogate(c) && i + 1 < database.size() && IsLowSurrogate(database[i + 1]);
    if (pair) {
      kept += database.substr(i++, 2);
    } else if (KeptInFileName(c) && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
      kept += c;
    } else {
      kept += u'_';
      lossy = true;
    }
  }
  std::string safe = ToUtf8(kept).value_or("_");
  if (safe.size() > kMaxNameBytes) {
    size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    safe.resize(cut);
    lossy = true;
  }
  if (lossy) safe += "_" + NameHash(database);
  return dataDirectory / (safe + ".mdf");
}

void CreateDriveFolder(const std::filesystem::path& dataDirectory, std::u16string_view clientPath) {
  const bool windows = clientPath.size() >= 3 && clientPath[1] == u':' &&
                       ((clientPath[0] >= u'a' && clientPath[0] <= u'z') || (clientPath[0] >= u'A' && clientPath[0] <= u'Z'));
  if (!windows) return;
  std::error_code ec;
  std::filesystem::create_directory(dataDirectory / std::string(1, static_cast<char>(FoldChar(clientPath[0]))), ec);
  if (ec) throw SqlError(Msg::CreateFileFailed, WindowsError(ec.value()), clientPath);
}

namespace {

// The names a data file occupies on disk, in a form two spellings of one
// path share (symbolic links and ".." resolved as far as the path exists).
std::vector<std::string> OccupiedNames(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  const std::string base = (ec ? file.lexically_normal() : canonical).string();
  std::vector<std::string> names;
  for (const std::string& stem : {base, PendingDataFilePath(base).string()})
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) names.push_back(stem + suffix);
  return names;
}

}  // namespace

bool DataFilesCollide(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::vector<std::string> namesOfA = OccupiedNames(a);
  for (const std::string& name : OccupiedNames(b))
    for (const std::string& own : namesOfA)
      if (name == own) return true;
  return false;
}

std::filesystem::path PendingDataFilePath(const std::filesystem::path& target) {
  return std::filesystem::path(target.string() + ".creating");
}

void CreateDataFile(const std::filesystem::path& target, int64_t sizeBytes, const std::string& token,
                    const Collation& collation, std::u16string_view clientPath) {
  std::error_code ec;
  const std::filesystem::file_status folder = std::filesystem::status(target.parent_path(), ec);
  if (!std::filesystem::is_directory(folder)) {
    // Windows says 2 for a folder that is not there, 3 when a file stands in the way.
    const bool blocked = ec.value() == ENOTDIR || std::filesystem::exists(folder);
    throw SqlError(Msg::DirectoryLookupFailed, clientPath,
                   blocked ? u"3(The system cannot find the path specified.)"
                           : u"2(The system cannot find the file specified.)");
  }
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) throw SqlError(Msg::FileExists, clientPath);
  struct statvfs space;
  if (::statvfs(target.parent_path().c_str(), &space) == 0 &&
      static_cast<unsigned long long>(sizeBytes) > static_cast<unsigned long long>(space.f_bavail) * space.f_frsize)
    throw SqlError(Msg::CreateFileFailed, WindowsError(ENOSPC), clientPath);
  std::filesystem::path pending = PendingDataFilePath(target);
  int fd = ::open(pending.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw SqlError(Msg::FileExists, clientPath);
    throw SqlError(Msg::CreateFileFailed, WindowsError(errno), clientPath);
  }
  ::close(fd);
  try {
    BuildFile(pending, sizeBytes, token, collation);
    if (!MoveIntoPlace(pending, target)) throw SqlError(Msg::FileExists, clientPath);
  } catch (...) {
    ::unlink(pending.c_str());
    std::filesystem::remove(std::filesystem::path(pending.string() + "-wal"), ec);
    std::filesystem::remove(std::filesystem::path(pending.string() + "-shm"), ec);
    throw;
  }
  SyncPath(target.parent_path(), O_RDONLY | O_DIRECTORY);
}

int DeleteDataFile(const std::filesystem::path& file, std::vector<std::filesystem::path>& left) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return errno;
  const std::filesystem::path pending = PendingDataFilePath(file);
  for (const std::filesystem::path& stem : {file, pending}) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
      std::filesystem::path side(stem.string() + suffix);
      if (side == file) continue;
      if (::unlink(side.c_str()) != 0 && errno != ENOENT) left.push_back(side);
    }
  }
  SyncPath(file.parent_path(), O_RDONLY | O_DIRECTORY);
  return 0;
}

std::optional<std::string> DataFileToken(const std::filesystem::path& file) {
  try {
    auto db = SqliteConnection::Open(file, false);
    SqliteStatement get = db->Prepare("SELECT value FROM qm_properties WHERE key = 'creation_token'");
    if (!get.Step()) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(get.handle(), 0);
    return text ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt;
  } catch (const SqlError&) {
    return std::nullopt;
  }
}

}  // namespace quillmoor::server
