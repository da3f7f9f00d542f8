#include "server/tds/ProcedureCalls.h"

#include <string>

#include "server/common/Text.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

namespace {

std::u16string WithoutAt(std::u16string_view name) {
  return std::u16string(!name.empty() && name[0] == u'@' ? name.substr(1) : name);
}

std::u16string Hex(uint8_t value) {
  static const char* digits = "0123456789ABCDEF";
  return {static_cast<char16_t>(digits[value >> 4]), static_cast<char16_t>(digits[value & 15])};
}

// The engine knows no such type, so the call cannot run; SQL Server answers
// a type it does not know the same way.
bool ReportUnsupportedType(const RpcCall& call, server::ResultSink& sink) {
  for (size_t i = 0; i < call.parameters.size(); ++i) {
    const RpcParameter& p = call.parameters[i];
    if (!p.unsupportedType) continue;
    server::Message m;
    m.number = 8009;
    m.severity = 16;
    m.state = 1;
    m.text = u"The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
             u"Parameter " +
             server::Widen(std::to_string(i + 1)) + u" (\"" + p.name + u"\"): Data type 0x" + Hex(p.unsupportedType) +
             u" is unknown.";
    sink.Error(m);
    sink.StatementDone(-1, true);
    sink.ReturnStatus(1);
    return true;
  }
  return false;
}

// A value that no value of its type can be: SQL Server refuses the call
// with 8023 (a value out of range) or 8016 (a length or scale the type cannot
// have) and keeps the session.
bool ReportInvalidValue(const RpcCall& call, server::ResultSink& sink) {
  for (size_t i = 0; i < call.parameters.size(); ++i) {
    const RpcParameter& p = call.parameters[i];
    if (!p.invalid) continue;
    const std::u16string prefix =
        u"The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. Parameter " +
        server::Widen(std::to_string(i + 1)) + u" (\"" + p.name + u"\"): ";
    server::Message m;
    m.severity = 16;
    m.state = 1;
    if (p.invalid->typeName.empty()) {
      m.number = 8016;
      m.text = prefix + u"Data type 0x" + Hex(p.invalid->wireType) + u" has an invalid data length or metadata length.";
    } else {
      m.number = 8023;
      m.text = prefix + u"The supplied value is not a valid instance of data type " + p.invalid->typeName +
               u". Check the source data for invalid values. An example of an invalid value is data of numeric type "
               u"with scale greater than precision.";
    }
    sink.Error(m);
    sink.StatementDone(-1, true);
    sink.ReturnStatus(1);
    return true;
  }
  return false;
}

}  // namespace

std::u16string ProcedureName(const RpcCall& call) {
  if (!call.procedureName.empty()) return call.procedureName;
  static constexpr struct {
    ProcId id;
    std::u16string_view name;
  } kProcedures[] = {
      {ProcId::Sp_Cursor, u"sp_cursor"},
      {ProcId::Sp_CursorOpen, u"sp_cursoropen"},
      {ProcId::Sp_CursorPrepare, u"sp_cursorprepare"},
      {ProcId::Sp_CursorExecute, u"sp_cursorexecute"},
      {ProcId::Sp_CursorPrepExec, u"sp_cursorprepexec"},
      {ProcId::Sp_CursorUnprepare, u"sp_cursorunprepare"},
      {ProcId::Sp_CursorFetch, u"sp_cursorfetch"},
      {ProcId::Sp_CursorOption, u"sp_cursoroption"},
      {ProcId::Sp_CursorClose, u"sp_cursorclose"},
      {ProcId::Sp_ExecuteSql, u"sp_executesql"},
      {ProcId::Sp_Prepare, u"sp_prepare"},
      {ProcId::Sp_Execute, u"sp_execute"},
      {ProcId::Sp_PrepExec, u"sp_prepexec"},
      {ProcId::Sp_PrepExecRpc, u"sp_prepexecrpc"},
      {ProcId::Sp_Unprepare, u"sp_unprepare"},
  };
  for (const auto& procedure : kProcedures)
    if (Code(procedure.id) == call.procedureId) return std::u16string(procedure.name);
  return u"#" + server::Widen(std::to_string(call.procedureId));
}

void RunProcedureCall(const RpcCall& call, server::Session& session, server::ResultSink& sink) {
  if (ReportUnsupportedType(call, sink) || ReportInvalidValue(call, sink)) return;
  std::vector<server::Parameter> arguments;
  arguments.reserve(call.parameters.size());
  for (const RpcParameter& p : call.parameters) arguments.push_back({WithoutAt(p.name), p.type, p.value, p.output});
  session.ExecuteProcedure(ProcedureName(call), arguments, sink);
}

}  // namespace quillmoor::tds
