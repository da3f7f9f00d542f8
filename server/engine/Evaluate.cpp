#include "server/engine/Evaluate.h"

#include <sqlite3.h>

#include "server/common/Errors.h"
#include "server/engine/Scalar.h"
#include "server/engine/StackRoom.h"
#include "server/engine/SystemFunctions.h"
#include "server/common/Text.h"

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
  if (e.name == u"trancount") return Integer(s.TranCount());
  if (e.name == u"identity") return Integer(s.lastIdentity, SqlType::BigInt);
  if (e.name == u"rowcount") return Integer(s.lastRowCount);
  if (e.name == u"error") return Integer(s.lastError);
  if (e.name == u"servername" || e.name == u"servicename") return Text(s.serverName);
  if (e.name == u"language") return Text(s.options.language);
  if (e.name == u"options") return Integer(s.options.reportedSwitches);
  if (e.name == u"lock_timeout") return Integer(s.options.lockTimeout.value_or(-1));
  if (std::optional<TypedValue> value = EvaluateSystemGlobal(e.name, s)) return *value;
  throw SqlError(Msg::MustDeclareVariable, u"@@" + e.name).AtLine(e.line);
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
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  switch (e.kind) {
    case Expr::Kind::Parameter: {
      const Parameter* p = FindParameter(c.parameters, e.name);
      if (!p) throw SqlError(Msg::MustDeclareVariable, u"@" + e.name).AtLine(e.line);
      return TypedValue{p->value, p->type};
    }
    case Expr::Kind::Global:
      return Global(e, c);
    case Expr::Kind::CountStar:
      return Integer(1);
    default:
      return Evaluate(e, c, nullptr);
  }
}

}  // namespace quillmoor::server
