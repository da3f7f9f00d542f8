#include "server/engine/SystemFunctions.h"

#include <array>

#include <unistd.h>

#include "server/engine/CatalogObjects.h"
#include "server/engine/Collation.h"
#include "server/engine/Errors.h"
#include "server/engine/Schema.h"
#include "server/engine/ObjectNameText.h"
#include "server/engine/ServerFacts.h"
#include "server/engine/Text.h"

namespace quillmoor::server {

namespace {

TypedValue Text(std::optional<std::u16string> text) {
  TypedValue v{std::monostate{}, TypeDecl{SqlType::NVarChar, 128, 0}};
  if (text) v.value = std::move(*text);
  return v;
}

TypedValue Integer(std::optional<int64_t> n) {
  TypedValue v{std::monostate{}, TypeDecl{SqlType::Int, 0, 0}};
  if (n) v.value = *n;
  return v;
}

const TypedValue* Argument(const std::vector<TypedValue>& arguments, size_t k) {
  if (k >= arguments.size() || std::holds_alternative<std::monostate>(arguments[k].value)) return nullptr;
  return &arguments[k];
}

std::optional<std::u16string> TextOf(const TypedValue* v) {
  if (!v) return std::nullopt;
  return DisplayText(v->value);
}

std::optional<int64_t> IntegerOf(const TypedValue* v) {
  if (!v) return std::nullopt;
  return std::get<int64_t>(Convert(v->value, v->type, TypeDecl{SqlType::BigInt, 0, 0}, DateOrder::MDY));
}

// The database a name or id names, or the current one when neither is given.
std::optional<DatabaseEntry> DatabaseByName(SessionState& session, const std::u16string& name) {
  return session.catalog->Find(*session.master, name);
}

std::optional<DatabaseEntry> DatabaseById(SessionState& session, int64_t id) {
  for (const DatabaseEntry& entry : session.catalog->List(*session.master))
    if (entry.id == id) return entry;
  return std::nullopt;
}

OpenDatabase* OpenedByName(SessionState& session, std::u16string_view name) {
  if (name.empty()) return &session.Current();
  if (!DatabaseByName(session, std::u16string(name))) return nullptr;
  return &session.Database(name);
}

// OBJECT_ID('[database.][schema.]name' [, 'type']): a table's id, a
// catalogue view's, or NULL.
TypedValue ObjectId(SessionState& session, const std::vector<TypedValue>& arguments) {
  std::optional<std::u16string> text = TextOf(Argument(arguments, 0));
  std::optional<ObjectName> name = text ? ParseObjectNameText(*text) : std::nullopt;
  if (!name) return Integer(std::nullopt);
  OpenDatabase* database = OpenedByName(session, name->database);
  std::optional<CatalogObject> object = database ? FindObject(*database, name->schema, name->name) : std::nullopt;
  if (!object) return Integer(std::nullopt);
  if (std::optional<std::u16string> type = TextOf(Argument(arguments, 1))) {
    std::u16string wanted = FoldCase(*type);
    while (!wanted.empty() && wanted.back() == u' ') wanted.pop_back();
    bool table = object->type == u"TABLE";
    if (wanted != (table ? u"u" : u"v")) return Integer(std::nullopt);
  }
  return Integer(object->objectId);
}

// OBJECT_NAME(id [, database_id]): the name of a table, its primary key or a catalogue view.
TypedValue ObjectName(SessionState& session, const std::vector<TypedValue>& arguments) {
  std::optional<int64_t> id = IntegerOf(Argument(arguments, 0));
  if (!id) return Text(std::nullopt);
  OpenDatabase* database = &session.Current();
  if (std::optional<int64_t> databaseId = IntegerOf(Argument(arguments, 1))) {
    std::optional<DatabaseEntry> entry = DatabaseById(session, *databaseId);
    if (!entry) return Text(std::nullopt);
    database = &session.Database(entry->name);
  }
  for (const CatalogObject& object : ListObjects(*database)) {
    if (object.objectId == *id) return Text(object.table.name);
    if (object.type == u"TABLE" && !object.table.primaryKeyName.empty() && kPrimaryKeyIdBase + object.objectId == *id)
      return Text(object.table.primaryKeyName);
  }
  return Text(std::nullopt);
}

// The users every database has, by id: the login is dbo of every database.
TypedValue UserName(const std::vector<TypedValue>& arguments) {
  static constexpr std::array<const char16_t*, 4> kUsers = {u"dbo", u"guest", u"INFORMATION_SCHEMA", u"sys"};
  std::optional<int64_t> id = IntegerOf(Argument(arguments, 0));
  if (!Argument(arguments, 0)) id = 1;
  if (!id || *id < 1 || *id > static_cast<int64_t>(kUsers.size())) return Text(std::nullopt);
  return Text(std::u16string(kUsers[static_cast<size_t>(*id - 1)]));
}

struct Property {
  std::u16string_view name;
  TypedValue (*value)(const SessionState&);
};

TypedValue Unknown(const SessionState&) { return Text(std::nullopt); }

// SERVERPROPERTY's properties; any other name gives NULL, as on SQL Server.
const std::array<Property, 24> kProperties = {{
    {u"productversion", [](const SessionState&) { return Text(kProductVersion); }},
    {u"productlevel", [](const SessionState&) { return Text(kProductLevel); }},
    {u"productmajorversion", [](const SessionState&) { return Text(Widen(std::to_string(kProductMajorVersion))); }},
    {u"productminorversion", [](const SessionState&) { return Text(Widen(std::to_string(kProductMinorVersion))); }},
    {u"productbuild", [](const SessionState&) { return Text(Widen(std::to_string(kProductBuild))); }},
    {u"productupdatelevel", Unknown},
    {u"edition", [](const SessionState&) { return Text(kEdition); }},
    {u"engineedition", [](const SessionState&) { return Integer(kEngineEdition); }},
    {u"servername", [](const SessionState& s) { return Text(s.serverName); }},
    {u"machinename", [](const SessionState& s) { return Text(s.serverName); }},
    {u"computernamephysicalnetbios", [](const SessionState& s) { return Text(s.serverName); }},
    {u"instancename", Unknown},
    {u"collation", [](const SessionState&) { return Text(ServerCollation().name); }},
    {u"lcid", [](const SessionState&) { return Integer(1033); }},
    {u"sqlcharset", [](const SessionState&) { return Integer(1); }},
    {u"sqlcharsetname", [](const SessionState&) { return Text(u"iso_1"); }},
    {u"sqlsortorder", [](const SessionState&) { return Integer(kSortOrder); }},
    {u"sqlsortordername", [](const SessionState&) { return Text(u"nocase_iso"); }},
    {u"isintegratedsecurityonly", [](const SessionState&) { return Integer(1); }},
    {u"issingleuser", [](const SessionState&) { return Integer(0); }},
    {u"isclustered", [](const SessionState&) { return Integer(0); }},
    {u"isfulltextinstalled", [](const SessionState&) { return Integer(0); }},
    {u"ishadrenabled", [](const SessionState&) { return Integer(0); }},
    {u"processid", [](const SessionState&) { return Integer(static_cast<int64_t>(getpid())); }},
}};

TypedValue ServerProperty(const SessionState& session, const std::vector<TypedValue>& arguments) {
  std::optional<std::u16string> name = TextOf(Argument(arguments, 0));
  if (!name) return Text(std::nullopt);
  std::u16string folded = FoldCase(*name);
  for (const Property& property : kProperties)
    if (property.name == folded) return property.value(session);
  return Text(std::nullopt);
}

// DATABASEPROPERTYEX(database, property): what every database here is
// (online, read-write, multi-user, simple recovery) and its collation; NULL
// for an unknown database or property, as on SQL Server.
TypedValue DatabaseProperty(SessionState& session, const std::vector<TypedValue>& arguments) {
  if (arguments.size() != 2) throw errors::FunctionRequiresArguments(u"databasepropertyex", 2);
  std::optional<std::u16string> name = TextOf(Argument(arguments, 0));
  std::optional<std::u16string> property = TextOf(Argument(arguments, 1));
  std::optional<DatabaseEntry> entry = name ? DatabaseByName(session, *name) : std::nullopt;
  if (!entry || !property) return Text(std::nullopt);
  std::u16string folded = FoldCase(*property);
  // A database whose files are refused is not opened, as SQL Server shows one it cannot recover.
  if (folded == u"status") return Text(entry->usable ? u"ONLINE" : u"RECOVERY_PENDING");
  if (!entry->usable) return Text(std::nullopt);
  if (folded == u"collation") return Text(DatabaseCollation(*session.Database(entry->name).connection).name);
  if (folded == u"updateability") return Text(u"READ_WRITE");
  if (folded == u"useraccess") return Text(u"MULTI_USER");
  if (folded == u"recovery") return Text(u"SIMPLE");
  if (folded == u"version") return Integer(kDatabaseVersion);
  if (folded == u"lcid") return Integer(1033);
  if (folded == u"sqlsortorder") return Integer(kSortOrder);
  if (folded == u"isautoclose" || folded == u"isautoshrink" || folded == u"isinstandby" ||
      folded == u"isfulltextenabled")
    return Integer(0);
  return Text(std::nullopt);
}

struct Function {
  std::u16string_view name;
  size_t maxArguments;
  TypedValue (*evaluate)(SessionState&, const std::vector<TypedValue>&);
};

const std::array<Function, 12> kFunctions = {{
    {u"serverproperty", 1, [](SessionState& s, const auto& a) { return ServerProperty(s, a); }},
    {u"databasepropertyex", 2, [](SessionState& s, const auto& a) { return DatabaseProperty(s, a); }},
    {u"db_id", 1,
     [](SessionState& s, const auto& a) {
       std::optional<std::u16string> name = TextOf(Argument(a, 0));
       std::optional<DatabaseEntry> entry = DatabaseByName(s, name.value_or(s.currentDatabase));
       return Integer(entry ? std::optional<int64_t>(entry->id) : std::nullopt);
     }},
    {u"db_name", 1,
     [](SessionState& s, const auto& a) {
       if (a.empty()) return Text(s.currentDatabase);
       std::optional<int64_t> id = IntegerOf(Argument(a, 0));
       std::optional<DatabaseEntry> entry = id ? DatabaseById(s, *id) : std::nullopt;
       return Text(entry ? std::optional<std::u16string>(entry->name) : std::nullopt);
     }},
    {u"object_id", 2, [](SessionState& s, const auto& a) { return ObjectId(s, a); }},
    {u"object_name", 2, [](SessionState& s, const auto& a) { return ObjectName(s, a); }},
    {u"user_name", 1, [](SessionState&, const auto& a) { return UserName(a); }},
    {u"current_user", 0, [](SessionState&, const auto&) { return Text(u"dbo"); }},
    {u"suser_sname", 1, [](SessionState& s, const auto&) { return Text(s.client.login); }},
    {u"suser_name", 1, [](SessionState& s, const auto&) { return Text(s.client.login); }},
    {u"host_name", 0, [](SessionState& s, const auto&) { return Text(s.client.host); }},
    {u"app_name", 0, [](SessionState& s, const auto&) { return Text(s.client.program); }},
}};

const Function* Find(std::u16string_view name) {
  for (const Function& function : kFunctions)
    if (function.name == name) return &function;
  return nullptr;
}

}  // namespace

bool IsSystemFunction(std::u16string_view name) { return Find(name) != nullptr; }

TypedValue EvaluateSystemFunction(std::u16string_view name, const std::vector<TypedValue>& arguments,
                                  SessionState& session) {
  const Function* function = Find(name);
  if (!function) throw std::logic_error("not a system function");
  if (arguments.size() > function->maxArguments) {
    if (function->maxArguments == 0) throw errors::FunctionTakesNoArguments(name);
    throw errors::TooManyArguments(name);
  }
  return function->evaluate(session, arguments);
}

std::optional<TypedValue> EvaluateSystemGlobal(std::u16string_view name, const SessionState&) {
  if (name == u"max_precision") return Integer(kMaxPrecision);
  if (name == u"microsoftversion")
    return Integer((int64_t{kProductMajorVersion} << 24) | (kProductMinorVersion << 16) | kProductBuild);
  return std::nullopt;
}

}  // namespace quillmoor::server
