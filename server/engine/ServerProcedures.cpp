#include "server/engine/ServerProcedures.h"

#include <array>
#include <cstdio>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "server/engine/CatalogResults.h"
#include "server/engine/Collation.h"
#include "server/common/DateTime.h"
#include "server/common/Errors.h"
#include "server/engine/ProcedureArguments.h"
#include "server/common/ServerFacts.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

struct ServerAttribute {
  int64_t id;
  const char16_t* name;
  const char16_t* value;
};

// What the server supports, as ODBC's SQLGetInfo reads it: the engine has no
// savepoints, renames, column drops, index options or remote procedures.
constexpr std::array<ServerAttribute, 29> kAttributes = {{
    {1, u"DBMS_NAME", u"Microsoft SQL Server"},
    {2, u"DBMS_VER", nullptr},  // made from the product version
    {10, u"OWNER_TERM", u"owner"},
    {11, u"TABLE_TERM", u"table"},
    {12, u"MAX_OWNER_NAME_LENGTH", u"128"},
    {13, u"TABLE_LENGTH", u"128"},
    {14, u"MAX_QUAL_LENGTH", u"128"},
    {15, u"COLUMN_LENGTH", u"128"},
    {16, u"IDENTIFIER_CASE", u"MIXED"},
    {17, u"TX_ISOLATION", u"2"},
    {18, u"COLLATION_SEQ", u"charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52"},
    {19, u"SAVEPOINT_SUPPORT", u"N"},
    {20, u"MULTI_RESULT_SETS", u"Y"},
    {22, u"ACCESSIBLE_TABLES", u"Y"},
    {100, u"USERID_LENGTH", u"128"},
    {101, u"QUALIFIER_TERM", u"database"},
    {102, u"NAMED_TRANSACTIONS", u"N"},
    {103, u"SPROC_AS_LANGUAGE", u"Y"},
    {104, u"ACCESSIBLE_SPROC", u"Y"},
    {105, u"MAX_INDEX_COLS", u"16"},
    {106, u"RENAME_TABLE", u"N"},
    {107, u"RENAME_COLUMN", u"N"},
    {108, u"DROP_COLUMN", u"N"},
    {109, u"INCREASE_COLUMN_LENGTH", u"N"},
    {110, u"DDL_IN_TRANSACTION", u"Y"},
    {111, u"DESCENDING_INDEXES", u"N"},
    {112, u"SP_RENAME", u"N"},
    {113, u"REMOTE_SPROC", u"N"},
    {500, u"SYS_SPROC_VERSION", nullptr},
}};

// DBMS_VER and SYS_SPROC_VERSION, from the version the server follows.
std::u16string VersionAttribute(int64_t id) {
  if (id == 2) return std::u16string(u"Microsoft SQL Server 2019 - ") + kProductVersion;
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d.%d", kProductMajorVersion, kProductMinorVersion, kProductBuild);
  return Widen(text);
}

// The bytes of a database's files: the data file and its write-ahead log.
int64_t DatabaseBytes(const DatabaseEntry& entry) {
  int64_t total = 0;
  for (const std::filesystem::path& file : {entry.file, std::filesystem::path(entry.file.string() + "-wal")}) {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec) total += static_cast<int64_t>(size);
  }
  return total;
}

std::u16string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return Widen(text);
}

// A date as CONVERT(nvarchar(11), date) writes it: "Dec 23 2026", "Jan  5 2026".
Value ShortDate(const std::optional<Timestamp>& when) {
  if (!when) return std::monostate{};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CivilTime c = ToCivil(*when);
  char text[16];
  std::snprintf(text, sizeof text, "%s %2d %04d", kMonths[c.month - 1], c.day, c.year);
  return Widen(text);
}

// A database whose files are refused is not opened: its date and collation stay unknown.
std::vector<Value> HelpRow(SessionState& session, const DatabaseEntry& entry) {
  std::optional<Timestamp> created;
  std::u16string status = u"Status=RECOVERY_PENDING";
  if (entry.usable) {
    SqliteConnection& file = *session.Database(entry.name).connection;
    created = CreationTime(file);
    status = u"Status=ONLINE, Updateability=READ_WRITE, UserAccess=MULTI_USER, Recovery=SIMPLE, Version=" +
             Widen(std::to_string(kDatabaseVersion)) + u", Collation=" +
             DatabaseCollation(file).name + u", SQLSortOrder=" + Widen(std::to_string(kSortOrder));
  }
  return {entry.name,         Printed("%10.2f MB", static_cast<double>(DatabaseBytes(entry)) / (1024.0 * 1024.0)),
          ServerOwner(),      int64_t{entry.id},
          ShortDate(created), status,
          int64_t{kCompatibilityLevel}};
}

std::vector<Value> FileRow(const DatabaseEntry& entry) {
  std::u16string size = Widen(std::to_string(DatabaseBytes(entry) / 1024) + " KB");
  return {entry.name, int64_t{1}, entry.clientFile, std::u16string(u"PRIMARY"), size, std::u16string(u"Unlimited"),
          std::u16string(u"0 KB"), Ascii(u"data only")};
}

// A text padded with blanks to its NCHAR width, as SQL Server sends NCHAR values.
std::u16string Padded(std::u16string text, size_t width) {
  if (text.size() < width) text.resize(width, u' ');
  return text;
}

}  // namespace

std::u16string ServerOwner() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return Widen(found->pw_name);
  return Widen(std::to_string(geteuid()));
}

int32_t ServerInfo(SessionState& session, const Parameter* attribute, ResultSink& sink) {
  std::optional<int64_t> wanted = IntegerArgument(attribute);
  std::vector<std::vector<Value>> rows;
  for (const ServerAttribute& attribute : kAttributes)
    if (!wanted || *wanted == attribute.id)
      rows.push_back({attribute.id, Ascii(attribute.name), Ascii(attribute.value ? attribute.value : VersionAttribute(attribute.id))});
  SendRowSet(session, sink,
             {ResultColumn(u"ATTRIBUTE_ID", SqlType::Int), ResultColumn(u"ATTRIBUTE_NAME", SqlType::VarChar, 60),
              ResultColumn(u"ATTRIBUTE_VALUE", SqlType::VarChar, 255, true)},
             rows);
  return 0;
}

int32_t ListDatabases(SessionState& session, ResultSink& sink) {
  std::vector<std::vector<Value>> rows;
  for (const DatabaseEntry& entry : session.catalog->List(*session.master))
    rows.push_back({entry.name, DatabaseBytes(entry) / 1024, std::monostate{}});
  SendRowSet(session, sink,
             {SysnameColumn(u"DATABASE_NAME"), ResultColumn(u"DATABASE_SIZE", SqlType::Int, 0, true),
              ResultColumn(u"REMARKS", SqlType::VarChar, 254, true)},
             rows);
  return 0;
}

// sp_helpdb: every database, or one and then its files.
int32_t HelpDatabase(SessionState& session, const Parameter* database, ResultSink& sink) {
  std::optional<std::u16string> name = OptionalText(database);
  std::vector<DatabaseEntry> entries;
  if (name) {
    std::optional<DatabaseEntry> entry = session.catalog->Find(*session.master, *name);
    if (!entry) throw SqlError(Msg::NoSuchDatabaseToDescribe, *name);
    entries.push_back(*entry);
  } else {
    entries = session.catalog->List(*session.master);
  }
  std::vector<std::vector<Value>> rows;
  for (const DatabaseEntry& entry : entries) rows.push_back(HelpRow(session, entry));
  SendRowSet(session, sink,
             {SysnameColumn(u"name"), ResultColumn(u"db_size", SqlType::NVarChar, 13, true),
              SysnameColumn(u"owner", true), ResultColumn(u"dbid", SqlType::Int), ResultColumn(u"created", SqlType::NVarChar, 11, true),
              ResultColumn(u"status", SqlType::NVarChar, 600, true),
              ResultColumn(u"compatibility_level", SqlType::Int)},
             rows);
  if (name) {
    SendRowSet(session, sink,
               {ResultColumn(u"name", SqlType::NVarChar, 128), ResultColumn(u"fileid", SqlType::Int),
                ResultColumn(u"filename", SqlType::NVarChar, 260), ResultColumn(u"filegroup", SqlType::NVarChar, 128, true),
                ResultColumn(u"size", SqlType::NVarChar, 18, true), ResultColumn(u"maxsize", SqlType::NVarChar, 18, true),
                ResultColumn(u"growth", SqlType::NVarChar, 18, true), ResultColumn(u"usage", SqlType::VarChar, 9)},
               {FileRow(entries.front())});
  }
  return 0;
}

// The sessions sp_who and sp_who2 list: every one, or those of one login,
// one spid, or the busy ones ('active'). The caller's own session is busy
// running the procedure, in its current database.
std::vector<SessionActivity> ListedSessions(SessionState& session, const Parameter* login) {
  std::optional<std::u16string> filter = OptionalText(login);
  std::vector<SessionActivity> listed;
  for (SessionActivity& other : session.sessions->Snapshot()) {
    if (other.spid == session.spid) {
      other.busy = true;
      other.database = session.currentDatabase;
    }
    if (filter) {
      bool active = EqualsIgnoreCase(*filter, u"active");
      bool spid = *filter == Widen(std::to_string(other.spid));
      if (active ? !other.busy : !spid && !EqualsIgnoreCase(*filter, other.client.login)) continue;
    }
    listed.push_back(std::move(other));
  }
  return listed;
}

std::u16string CommandOf(const SessionState& session, const SessionActivity& activity) {
  if (activity.spid == session.spid) return u"SELECT";
  return activity.busy ? u"EXECUTE" : u"AWAITING COMMAND";
}

int32_t Who(SessionState& session, const Parameter* login, ResultSink& sink) {
  std::vector<std::vector<Value>> rows;
  for (const SessionActivity& other : ListedSessions(session, login))
    rows.push_back({int64_t{other.spid}, int64_t{0}, Padded(other.busy ? u"runnable" : u"sleeping", 30),
                    Padded(other.client.login, 128), Padded(other.client.host, 128), Ascii(u"0    "),
                    Padded(other.database, 128), Padded(CommandOf(session, other), 16), int64_t{0}});
  SendRowSet(session, sink,
             {ResultColumn(u"spid", SqlType::Int), ResultColumn(u"ecid", SqlType::Int),
              ResultColumn(u"status", SqlType::NChar, 30), ResultColumn(u"loginame", SqlType::NChar, 128, true),
              ResultColumn(u"hostname", SqlType::NChar, 128), ResultColumn(u"blk", SqlType::VarChar, 5, true),
              ResultColumn(u"dbname", SqlType::NChar, 128, true), ResultColumn(u"cmd", SqlType::NChar, 16),
              ResultColumn(u"request_id", SqlType::Int)},
             rows);
  return 0;
}

// sp_who2: sp_who's sessions as texts, with their programs and the time
// of their latest request (MM/DD hh:mm:ss); no session blocks another
// ("  .  ") and none is charged CPU or I/O.
int32_t WhoInDetail(SessionState& session, const Parameter* login, ResultSink& sink) {
  std::vector<std::vector<Value>> rows;
  for (const SessionActivity& other : ListedSessions(session, login)) {
    std::u16string spid = Padded(Widen(std::to_string(other.spid)), 5);
    CivilTime at = ToCivil(other.lastBatch);
    char lastBatch[32];
    std::snprintf(lastBatch, sizeof lastBatch, "%02d/%02d %02d:%02d:%02d", at.month, at.day, at.hour, at.minute,
                  at.second);
    rows.push_back({Ascii(spid), Padded(other.busy ? u"RUNNABLE" : u"sleeping", 30), Padded(other.client.login, 128),
                    Padded(other.client.host, 128), Ascii(u"  .  "), Padded(other.database, 128),
                    Padded(CommandOf(session, other), 16), int64_t{0}, int64_t{0},
                    Ascii(Widen(lastBatch)),
                    Padded(other.client.program, 128), Ascii(spid), int64_t{0}});
  }
  SendRowSet(session, sink,
             {ResultColumn(u"SPID", SqlType::VarChar, 5), ResultColumn(u"Status", SqlType::NChar, 30),
              ResultColumn(u"Login", SqlType::NChar, 128), ResultColumn(u"HostName", SqlType::NChar, 128),
              ResultColumn(u"BlkBy", SqlType::VarChar, 5), ResultColumn(u"DBName", SqlType::NChar, 128, true),
              ResultColumn(u"Command", SqlType::NChar, 16), ResultColumn(u"CPUTime", SqlType::Int),
              ResultColumn(u"DiskIO", SqlType::Int), ResultColumn(u"LastBatch", SqlType::VarChar, 14),
              ResultColumn(u"ProgramName", SqlType::NChar, 128, true), ResultColumn(u"SPID", SqlType::VarChar, 5),
              ResultColumn(u"REQUESTID", SqlType::Int)},
             rows);
  return 0;
}

}  // namespace quillmoor::server
