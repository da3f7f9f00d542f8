#include "server/engine/SystemFunctions.h"

#include <array>

#include <unistd.h>

#include "server/engine/CatalogObjects.h"
#include "server/engine/Collation.h"
#include "server/common/Errors.h"
#include "server/engine/Schema.h"
#include "server/engine/ObjectNameText.h"
#include "server/common/ServerFacts.h"
#include "server/common/Text.h"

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

// OBJECT_NAME(id [, database_id]): the name of a table, its primary key, UNIQUE or DEFAULT constraint, or a catalogue view.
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
    if (object.type != u"TABLE") continue;
    if (!object.table.primaryKeyName.empty() && kPrimaryKeyIdBase + object.objectId == *id)
      return Text(object.table.primaryKeyName);
    for (const IndexDef& index : object.table.indexes)
      if (index.kind == IndexDef::Kind::UniqueConstraint && kUniqueConstraintIdBase + index.id == *id)
        return Text(index.name);
    for (const ColumnDef& column : object.table.columns)
      if (column.defaultValue && kDefaultConstraintIdBase + column.defaultValue->id == *id)
        return Text(column.defaultValue->name);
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

void AnyArguments(const std::vector<TypedValue>&, std::u16string_view) {}
TypeDecl NameType(const std::vector<TypedValue>&) { return TypeDecl{SqlType::NVarChar, 128, 0}; }
TypeDecl IntegerType(const std::vector<TypedValue>&) { return TypeDecl{SqlType::Int, 0, 0}; }

TypedValue DbId(const FunctionCall& c) {
  std::optional<std::u16string> name = TextOf(Argument(c.arguments, 0));
  std::optional<DatabaseEntry> entry = DatabaseByName(c.context.session, name.value_or(c.context.session.currentDatabase));
  return Integer(entry ? std::optional<int64_t>(entry->id) : std::nullopt);
}

TypedValue DbName(const FunctionCall& c) {
  if (c.arguments.empty()) return Text(c.context.session.currentDatabase);
  std::optional<int64_t> id = IntegerOf(Argument(c.arguments, 0));
  std::optional<DatabaseEntry> entry = id ? DatabaseById(c.context.session, *id) : std::nullopt;
  return Text(entry ? std::optional<std::u16string>(entry->name) : std::nullopt);
}

// Rows of the scalar functions' table. SERVERPROPERTY and
// DATABASEPROPERTYEX answer in the type of the property asked for; the
// declared NVARCHAR(128) is what the type of the call is before it runs.
const ScalarFunction kSystemFunctions[] = {
    {u"serverproperty", 0, 1, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return ServerProperty(c.context.session, c.arguments); }},
    {u"databasepropertyex", 2, 2, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return DatabaseProperty(c.context.session, c.arguments); }},
    {u"db_id", 0, 1, AnyArguments, IntegerType, false, DbId},
    {u"db_name", 0, 1, AnyArguments, NameType, false, DbName},
    {u"object_id", 0, 2, AnyArguments, IntegerType, false,
     [](const FunctionCall& c) { return ObjectId(c.context.session, c.arguments); }},
    {u"object_name", 0, 2, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return ObjectName(c.context.session, c.arguments); }},
    {u"user_name", 0, 1, AnyArguments, NameType, false, [](const FunctionCall& c) { return UserName(c.arguments); }},
    {u"current_user", 0, 0, AnyArguments, NameType, false, [](const FunctionCall&) { return Text(u"dbo"); }},
    {u"suser_sname", 0, 1, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return Text(c.context.session.client.login); }},
    {u"suser_name", 0, 1, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return Text(c.context.session.client.login); }},
    {u"host_name", 0, 0, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return Text(c.context.session.client.host); }},
    {u"app_name", 0, 0, AnyArguments, NameType, false,
     [](const FunctionCall& c) { return Text(c.context.session.client.program); }},
};

}  // namespace

std::span<const ScalarFunction> SystemFunctionRows() { return kSystemFunctions; }

std::optional<TypedValue> EvaluateSystemGlobal(std::u16string_view name, const SessionState&) {
  if (name == u"max_precision") return Integer(kMaxPrecision);
  if (name == u"microsoftversion")
    return Integer((int64_t{kProductMajorVersion} << 24) | (kProductMinorVersion << 16) | kProductBuild);
  return std::nullopt;
}

}  // namespace quillmoor::server
