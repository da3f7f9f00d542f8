#include "server/engine/Evaluate.h"

#include <sqlite3.h>

#include "server/engine/Errors.h"
#include "server/engine/StackRoom.h"
#include "server/engine/SystemFunctions.h"
#include "server/engine/Text.h"

namespace quillmoor::server {

namespace {

TypedValue Text(std::u16string text, int32_t length = 128) {
  return TypedValue{std::move(text), TypeDecl{SqlType::NVarChar, length, 0}};
}

TypedValue Integer(std::optional<int64_t> value, SqlType type = SqlType::Int) {
  TypedValue v;
  v.type = TypeDecl{type, 0, 0};
  if (value) v.value = *value;
  return v;
}

std::u16string VersionText() {
  return Widen(std::string("quillmoor-server 0.1 - a local SQL Server stand-in on SQLite ") + sqlite3_libversion());
}

TypedValue Global(const Expr& e, const ExecutionContext& c) {
  const SessionState& s = c.session;
  if (e.name == u"version") return Text(VersionText(), 300);
  if (e.name == u"spid") return Integer(s.spid);
  if (e.name == u"trancount") return Integer(s.tranCount);
  if (e.name == u"identity") return Integer(s.lastIdentity, SqlType::BigInt);
  if (e.name == u"rowcount") return Integer(s.lastRowCount);
  if (e.name == u"error") return Integer(s.lastError);
  if (e.name == u"servername" || e.name == u"servicename") return Text(s.serverName);
  if (e.name == u"language") return Text(s.options.language);
  if (e.name == u"options") return Integer(s.options.reportedSwitches);
  if (e.name == u"lock_timeout") return Integer(s.options.lockTimeout.value_or(-1));
  if (std::optional<TypedValue> value = EvaluateSystemGlobal(e.name, s)) return *value;
  throw errors::MustDeclareVariable(u"@@" + e.name, e.line);
}

TypedValue Function(const Expr& e, const ExecutionContext& c) {
  auto noArguments = [&]() {
    if (!e.args.empty()) throw errors::FunctionTakesNoArguments(e.written);
  };
  if (e.name == u"getdate" || e.name == u"current_timestamp") {
    noArguments();
    return TypedValue{RoundToDateTime(LocalNow()).value_or(Timestamp{}), TypeDecl{SqlType::DateTime, 0, 3}};
  }
  if (e.name == u"sysdatetime") {
    noArguments();
    return TypedValue{LocalNow(), TypeDecl{SqlType::DateTime2, 0, 7}};
  }
  if (e.name == u"scope_identity") {
    noArguments();
    return Integer(c.session.lastIdentity, SqlType::BigInt);
  }
  if (e.name == u"schema_name") return Text(u"dbo");
  if (IsSystemFunction(e.name)) {
    std::vector<TypedValue> arguments;
    for (const Expr& argument : e.args) arguments.push_back(EvaluateConstant(argument, c));
    return EvaluateSystemFunction(e.name, arguments, c.session);
  }
  throw errors::UnknownFunction(e.written, e.line);
}

// The parameter of that name (without '@', compared without regard to case).
const Parameter* FindParameter(const std::vector<Parameter>& parameters, std::u16string_view name) {
  for (const Parameter& p : parameters) {
    std::u16string_view own = p.name;
    if (!own.empty() && own.front() == u'@') own.remove_prefix(1);
    if (EqualsIgnoreCase(own, name)) return &p;
  }
  return nullptr;
}

}  // namespace

TypedValue EvaluateConstant(const Expr& e, const ExecutionContext& c) {
  if (StackNearlyExhausted()) throw errors::StackLimit();
  switch (e.kind) {
    case Expr::Kind::Literal:
      return TypedValue{e.value, e.type};
    case Expr::Kind::Parameter: {
      const Parameter* p = FindParameter(c.parameters, e.name);
      if (!p) throw errors::MustDeclareVariable(u"@" + e.name, e.line);
      return TypedValue{p->value, p->type};
    }
    case Expr::Kind::Global:
      return Global(e, c);
    case Expr::Kind::Function:
      return Function(e, c);
    case Expr::Kind::Negate: {
      TypedValue v = EvaluateConstant(e.args[0], c);
      if (std::holds_alternative<std::monostate>(v.value)) return v;
      auto* n = std::get_if<int64_t>(&v.value);
      if (!n || v.type.type == SqlType::Bit) throw errors::InvalidMinusOperand(TypeName(v.type.type));
      if (*n == INT64_MIN || (v.type.type == SqlType::Int && *n == INT32_MIN))
        throw errors::ArithmeticOverflow(TypeName(v.type.type));
      *n = -*n;
      return v;
    }
    case Expr::Kind::Column:
      throw errors::InvalidColumnName(e.name);
    case Expr::Kind::CountStar:
      return Integer(1);
    default:
      throw errors::ConditionExpected();
  }
}

}  // namespace quillmoor::server
