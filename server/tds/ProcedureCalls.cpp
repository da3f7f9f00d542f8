#include "server/tds/ProcedureCalls.h"

#include <string>

namespace quillmoor::tds {

namespace {

using server::Message;
using server::Parameter;

// Statement handles stay below this many per connection, so a client that
// prepares without ever unpreparing cannot grow the server without bound.
constexpr size_t kMaxPreparedStatements = 10000;

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

Message MakeError(int32_t number, uint8_t severity, uint8_t state, std::u16string text, std::u16string procedure) {
  Message m;
  m.number = number;
  m.severity = severity;
  m.state = state;
  m.text = std::move(text);
  m.procedure = std::move(procedure);
  return m;
}

void Fail(ResponseSink& sink, Message message) {
  sink.Error(message);
  sink.StatementDone(-1, true);
}

const std::u16string* TextArgument(const RpcCall& call, size_t index) {
  if (index >= call.parameters.size()) return nullptr;
  return std::get_if<std::u16string>(&call.parameters[index].value);
}

const int64_t* IntegerArgument(const RpcCall& call, size_t index) {
  if (index >= call.parameters.size()) return nullptr;
  return std::get_if<int64_t>(&call.parameters[index].value);
}

std::u16string StripAt(std::u16string_view name) {
  return std::u16string(!name.empty() && name[0] == u'@' ? name.substr(1) : name);
}

// Values from firstValue on, named by the client or else by position from
// the declaration list.
std::vector<Parameter> BatchParameters(const RpcCall& call, size_t firstValue,
                                       const std::vector<std::u16string>& declared) {
  std::vector<Parameter> parameters;
  for (size_t i = firstValue; i < call.parameters.size(); ++i) {
    const RpcParameter& p = call.parameters[i];
    const size_t position = i - firstValue;
    std::u16string name = StripAt(p.name);
    if (name.empty() && position < declared.size()) name = declared[position];
    parameters.push_back({std::move(name), p.type, p.value, p.output});
  }
  return parameters;
}

std::u16string ByIdName(uint16_t id) {
  static const char* const kNames[] = {"",
                                       "sp_cursor",
                                       "sp_cursoropen",
                                       "sp_cursorprepare",
                                       "sp_cursorexecute",
                                       "sp_cursorprepexec",
                                       "sp_cursorunprepare",
                                       "sp_cursorfetch",
                                       "sp_cursoroption",
                                       "sp_cursorclose",
                                       "sp_executesql",
                                       "sp_prepare",
                                       "sp_execute",
                                       "sp_prepexec",
                                       "sp_prepexecrpc",
                                       "sp_unprepare"};
  if (id < std::size(kNames)) return Ascii(kNames[id]);
  return u"#" + Ascii(std::to_string(id));
}

}  // namespace

std::u16string ProcedureName(const RpcCall& call) {
  if (call.procedureName.empty()) return ByIdName(call.procedureId);
  std::u16string name = Lower(call.procedureName);
  for (std::u16string_view prefix : {u"master.sys.", u"master.dbo.", u"master..", u"sys.", u"dbo."})
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  return name;
}

std::vector<std::u16string> ProcedureCalls::DeclaredNames(std::u16string_view declarations) {
  std::vector<std::u16string> names;
  int depth = 0;
  bool atStart = true;
  for (size_t i = 0; i < declarations.size(); ++i) {
    const char16_t c = declarations[i];
    if (c == u'(') ++depth;
    if (c == u')' && depth > 0) --depth;
    if (c == u',' && depth == 0) {
      atStart = true;
      continue;
    }
    if (atStart && c == u'@') {
      size_t end = i + 1;
      while (end < declarations.size() && declarations[end] != u' ' && declarations[end] != u'\t' &&
             declarations[end] != u'\r' && declarations[end] != u'\n' && declarations[end] != u',')
        ++end;
      names.push_back(std::u16string(declarations.substr(i + 1, end - i - 1)));
      atStart = false;
      i = end - 1;
    }
  }
  return names;
}

bool ProcedureCalls::CheckTypes(const RpcCall& call, ResponseSink& sink) {
  for (size_t i = 0; i < call.parameters.size(); ++i) {
    const RpcParameter& p = call.parameters[i];
    if (!p.unsupportedType) continue;
    static const char* digits = "0123456789ABCDEF";
    const std::u16string type{static_cast<char16_t>(digits[p.unsupportedType >> 4]),
                              static_cast<char16_t>(digits[p.unsupportedType & 15])};
    Fail(sink, MakeError(8009, 16, 1,
                         u"The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                         u"incorrect. Parameter " +
                             Ascii(std::to_string(i + 1)) + u" (\"" + p.name + u"\"): Data type 0x" + type +
                             u" is unknown.",
                         {}));
    return false;
  }
  return true;
}

std::u16string ProcedureCalls::Run(const RpcCall& call, ResponseSink& sink,
                                   std::vector<ResponseSink::OutputValue>* outputs) {
  if (!CheckTypes(call, sink)) return {};
  const std::u16string name = ProcedureName(call);
  if (name == u"sp_executesql") return ExecuteSql(call, sink);
  if (name == u"sp_prepare") return Prepare(call, sink, outputs, false);
  if (name == u"sp_prepexec") return Prepare(call, sink, outputs, true);
  if (name == u"sp_execute") return Execute(call, sink);
  if (name == u"sp_unprepare") {
    Unprepare(call, sink);
    return {};
  }
  std::vector<Parameter> arguments;
  for (const RpcParameter& p : call.parameters) arguments.push_back({StripAt(p.name), p.type, p.value, p.output});
  session_.ExecuteProcedure(call.procedureName.empty() ? name : call.procedureName, arguments, sink);
  return {};
}

std::u16string ProcedureCalls::ExecuteSql(const RpcCall& call, ResponseSink& sink) {
  const std::u16string* sql = TextArgument(call, 0);
  if (!sql) {
    Fail(sink, MakeError(201, 16, 4,
                         u"Procedure or function 'sp_executesql' expects parameter '@statement', which was not "
                         u"supplied.",
                         u"sp_executesql"));
    return {};
  }
  const std::u16string* declarations = TextArgument(call, 1);
  const auto names = declarations ? DeclaredNames(*declarations) : std::vector<std::u16string>{};
  session_.ExecuteBatch(*sql, BatchParameters(call, call.parameters.size() > 1 ? 2 : 1, names), sink);
  sink.ReturnStatus(sink.ErrorSeen() ? 1 : 0);
  return *sql;
}

std::u16string ProcedureCalls::Prepare(const RpcCall& call, ResponseSink& sink,
                                       std::vector<ResponseSink::OutputValue>* outputs, bool execute) {
  const std::u16string procedure = execute ? u"sp_prepexec" : u"sp_prepare";
  const std::u16string* sql = TextArgument(call, 2);
  if (!sql) {
    Fail(sink, MakeError(201, 16, 4,
                         u"Procedure or function '" + procedure +
                             u"' expects parameter '@stmt', which was not supplied.",
                         procedure));
    return {};
  }
  if (prepared_.size() >= kMaxPreparedStatements) {
    Fail(sink, MakeError(8179, 16, 1, u"Too many prepared statements on this connection.", procedure));
    return {};
  }
  const std::u16string* declarations = TextArgument(call, 1);
  Prepared prepared{*sql, declarations ? DeclaredNames(*declarations) : std::vector<std::u16string>{}};
  const int32_t handle = nextHandle_++;
  if (execute) RunPrepared(prepared, call, 3, sink);
  prepared_.emplace(handle, std::move(prepared));
  sink.ReturnStatus(sink.ErrorSeen() ? 1 : 0);
  outputs->push_back({0, call.parameters.empty() ? std::u16string() : call.parameters[0].name, handle});
  return execute ? *sql : std::u16string();
}

std::u16string ProcedureCalls::Execute(const RpcCall& call, ResponseSink& sink) {
  const int64_t* handle = IntegerArgument(call, 0);
  const auto found = handle ? prepared_.find(static_cast<int32_t>(*handle)) : prepared_.end();
  if (found == prepared_.end()) {
    const std::u16string shown = handle ? Ascii(std::to_string(*handle)) : u"NULL";
    Fail(sink, MakeError(8179, 16, 2, u"Could not find prepared statement with handle " + shown + u".",
                         u"sp_execute"));
    return {};
  }
  RunPrepared(found->second, call, 1, sink);
  sink.ReturnStatus(sink.ErrorSeen() ? 1 : 0);
  return found->second.sql;
}

void ProcedureCalls::Unprepare(const RpcCall& call, ResponseSink& sink) {
  const int64_t* handle = IntegerArgument(call, 0);
  if (!handle || prepared_.erase(static_cast<int32_t>(*handle)) == 0) {
    const std::u16string shown = handle ? Ascii(std::to_string(*handle)) : u"NULL";
    Fail(sink, MakeError(8179, 16, 4, u"Could not find prepared statement with handle " + shown + u".",
                         u"sp_unprepare"));
    return;
  }
  sink.ReturnStatus(0);
}

void ProcedureCalls::RunPrepared(const Prepared& prepared, const RpcCall& call, size_t firstValue,
                                 ResponseSink& sink) {
  session_.ExecuteBatch(prepared.sql, BatchParameters(call, firstValue, prepared.names), sink);
}

}  // namespace quillmoor::tds
