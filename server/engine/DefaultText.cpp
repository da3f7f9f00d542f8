#include "server/engine/DefaultText.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"
#include "server/engine/StackRoom.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

namespace {

std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted = u"'";
  for (char16_t c : text) quoted += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return quoted + u"'";
}

std::u16string LiteralText(const Expr& e) {
  if (auto* n = std::get_if<int64_t>(&e.value)) return u"(" + Widen(std::to_string(*n)) + u")";
  if (auto* w = std::get_if<std::u16string>(&e.value)) return u"N" + Quoted(*w);
  if (auto* s = std::get_if<std::string>(&e.value)) return Quoted(FromCodePage(*s));
  return u"NULL";
}

// [nvarchar](10), [varchar](max), [datetime2](3), [int].
std::u16string TypeText(const TypeDecl& type) {
  std::u16string text = u"[" + TypeName(type.type) + u"]";
  if (IsLengthSized(type.type)) text += type.length < 0 ? u"(max)" : u"(" + Widen(std::to_string(type.length)) + u")";
  else if (type.type == SqlType::DateTime2) text += u"(" + Widen(std::to_string(type.scale)) + u")";
  return text;
}

std::u16string Text(const Expr& e);

std::u16string Joined(const std::vector<Expr>& args, size_t from, std::u16string_view separator) {
  std::u16string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? std::u16string(separator) : u"") + Text(args[i]);
  return text;
}

// An operand that is itself an operation keeps its own parentheses.
std::u16string Operand(const Expr& e) {
  bool operation = e.kind == Expr::Kind::Binary || e.kind == Expr::Kind::Compare || e.kind == Expr::Kind::And ||
                   e.kind == Expr::Kind::Or;
  return operation ? u"(" + Text(e) + u")" : Text(e);
}

std::u16string CaseText(const Expr& e) {
  std::u16string text = u"case";
  size_t i = 0;
  if (e.op == u"simple") text += u" " + Text(e.args[i++]);
  size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
  for (; i + 1 < pairsEnd; i += 2)
    text += u" when " + Text(e.args[i]) + u" then " + Text(e.args[i + 1]);
  if (e.hasElse) text += u" else " + Text(e.args.back());
  return text + u" end";
}

std::u16string Text(const Expr& e) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  switch (e.kind) {
    case Expr::Kind::Literal:
      return LiteralText(e);
    case Expr::Kind::Column:
      throw SqlError(Msg::NameNotPermitted, e.name).AtLine(e.line);
    case Expr::Kind::Parameter:
      throw SqlError(Msg::MustDeclareVariable, u"@" + e.name).AtLine(e.line);
    case Expr::Kind::Global:
      return u"@@" + e.name;
    case Expr::Kind::Function:
      if (e.name == u"current_timestamp") return u"getdate()";
      return e.name + u"(" + Joined(e.args, 0, u",") + u")";
    case Expr::Kind::CountStar:
      return u"count(*)";
    case Expr::Kind::Negate:
      if (e.args[0].kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(e.args[0].value))
        return u"(-" + Widen(std::to_string(std::get<int64_t>(e.args[0].value))) + u")";
      return u"-" + Operand(e.args[0]);
    case Expr::Kind::Binary:
    case Expr::Kind::Compare:
      return Operand(e.args[0]) + e.op + Operand(e.args[1]);
    case Expr::Kind::And:
      return Joined(e.args, 0, u" AND ");
    case Expr::Kind::Or:
      return Joined(e.args, 0, u" OR ");
    case Expr::Kind::Not:
      return u"NOT " + Operand(e.args[0]);
    case Expr::Kind::IsNull:
      return Operand(e.args[0]) + u" IS NULL";
    case Expr::Kind::IsNotNull:
      return Operand(e.args[0]) + u" IS NOT NULL";
    case Expr::Kind::Like:
      return Operand(e.args[0]) + u" like " + Operand(e.args[1]) +
             (e.args.size() > 2 ? u" escape " + Operand(e.args[2]) : u"");
    case Expr::Kind::In:
      return Operand(e.args[0]) + u" IN (" + Joined(e.args, 1, u",") + u")";
    case Expr::Kind::Between:
      return Operand(e.args[0]) + u" between " + Operand(e.args[1]) + u" AND " + Operand(e.args[2]);
    case Expr::Kind::Case:
      return CaseText(e);
    case Expr::Kind::Cast:
      return u"CONVERT(" + TypeText(e.type) + u"," + Joined(e.args, 0, u",") + u")";
    case Expr::Kind::DefaultValue:
      break;
  }
  throw SqlError(Msg::IncorrectSyntaxKeyword, u"DEFAULT").AtLine(e.line);
}

}  // namespace

std::u16string DefaultDefinitionText(const Expr& value) { return u"(" + Text(value) + u")"; }

}  // namespace quillmoor::server
