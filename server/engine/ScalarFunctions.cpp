#include "server/engine/ScalarFunctions.h"

#include <climits>
#include <random>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "server/common/Errors.h"
#include "server/engine/ScalarTypes.h"
#include "server/engine/Session.h"
#include "server/engine/SystemFunctions.h"
#include "server/common/Text.h"
#include "server/engine/TextMatch.h"

namespace quillmoor::server {

namespace {

using Arguments = std::vector<TypedValue>;

// ---- argument rules ----------------------------------------------------------

void AnyArguments(const Arguments&, std::u16string_view) {}

// Lengths and positions must be numbers (texts convert); a date is 8116.
void CheckCountsFrom(const Arguments& a, size_t first, std::u16string_view written) {
  for (size_t i = first; i < a.size(); ++i)
    if (!a[i].untyped && IsTimestamp(a[i].type.type))
      throw SqlError(Msg::InvalidArgumentType, TypeName(a[i].type.type), static_cast<int>(i + 1), FoldCase(written));
}
void CountsAfterFirst(const Arguments& a, std::u16string_view written) { CheckCountsFrom(a, 1, written); }
void CountsAfterSecond(const Arguments& a, std::u16string_view written) { CheckCountsFrom(a, 2, written); }

// SUBSTRING takes a text (or NULL), then two numbers.
void SubstringArguments(const Arguments& a, std::u16string_view written) {
  if (!a[0].untyped && !IsText(a[0].type.type))
    throw SqlError(Msg::InvalidArgumentType, TypeName(a[0].type.type), 1, FoldCase(written));
  CheckCountsFrom(a, 1, written);
}

void CoalesceArguments(const Arguments& a, std::u16string_view) {
  for (const TypedValue& v : a)
    if (!v.untyped) return;
  throw SqlError(Msg::CoalesceAllNull);
}

// ---- result types ----------------------------------------------------------

TypeDecl IntResult(const Arguments&) { return TypeDecl{SqlType::Int, 0, 0}; }
TypeDecl BigIntResult(const Arguments&) { return TypeDecl{SqlType::BigInt, 0, 0}; }
TypeDecl DateTimeResult(const Arguments&) { return TypeDecl{SqlType::DateTime, 0, 3}; }
TypeDecl DateTime2Result(const Arguments&) { return TypeDecl{SqlType::DateTime2, 0, 7}; }
TypeDecl NameResult(const Arguments&) { return TypeDecl{SqlType::NVarChar, 128, 0}; }

// The first argument's text type; a number becomes a VARCHAR of its digits.
TypeDecl FirstText(const Arguments& a) {
  if (!a[0].untyped && IsText(a[0].type.type)) return a[0].type;
  return TypeDecl{SqlType::VarChar, a[0].untyped ? 1 : 30, 0};
}

// A length over a MAX text is a BIGINT.
TypeDecl LengthResult(const Arguments& a) {
  bool max = !a[0].untyped && IsText(a[0].type.type) && a[0].type.length == -1;
  return TypeDecl{max ? SqlType::BigInt : SqlType::Int, 0, 0};
}

TypeDecl ReplaceResult(const Arguments& a) {
  bool unicode = false, max = false;
  for (const TypedValue& v : a) {
    if (v.untyped) continue;
    unicode = unicode || IsUnicode(v.type.type);
    max = max || (IsText(v.type.type) && v.type.length == -1);
  }
  SqlType type = unicode ? SqlType::NVarChar : SqlType::VarChar;
  return TypeDecl{type, max ? -1 : MaxTextLength(type), 0};
}

TypeDecl IsNullResult(const Arguments& a) { return a[0].untyped ? a[1].type : a[0].type; }

// The type of highest precedence, as long as the longest text among them.
TypeDecl CoalesceResult(const Arguments& a) {
  TypedValue best = a[0];
  for (const TypedValue& v : a) best.type = HigherType(best, v), best.untyped = best.untyped && v.untyped;
  if (IsText(best.type.type)) {
    int32_t length = 1;
    for (const TypedValue& v : a) {
      if (v.untyped || !IsText(v.type.type)) continue;
      if (v.type.length == -1) length = -1;
      else if (length != -1 && v.type.length > length) length = v.type.length;
    }
    best.type.length = length;
  }
  return best.type;
}

// ---- evaluators ------------------------------------------------------------

int64_t Count(const TypedValue& v) { return std::get<int64_t>(Convert(v.value, v.type, {SqlType::BigInt, 0, 0}, {})); }

std::u16string Text(const TypedValue& v) { return TextOf(v.value); }

Value Result(const FunctionCall& call, std::u16string text) {
  if (call.result.length > 0 && text.size() > static_cast<size_t>(call.result.length))
    text.resize(static_cast<size_t>(call.result.length));
  return MakeText(std::move(text), call.result.type);
}

Value GetDate(const FunctionCall&) { return RoundToDateTime(LocalNow()).value_or(Timestamp{}); }
Value SysDateTime(const FunctionCall&) { return LocalNow(); }
Value ScopeIdentity(const FunctionCall& call) {
  if (!call.context.session.lastIdentity) return std::monostate{};
  return *call.context.session.lastIdentity;
}
Value SchemaName(const FunctionCall&) { return std::u16string(u"dbo"); }

Value IsNull(const FunctionCall& call) {
  const TypedValue& chosen = IsNullValue(call.arguments[0].value) ? call.arguments[1] : call.arguments[0];
  Value v = Convert(chosen.value, chosen.type, call.result, call.context.session.options.dateOrder);
  if (IsText(call.result.type) && call.result.length > 0) return TruncateText(v, static_cast<size_t>(call.result.length));
  return v;
}

Value Coalesce(const FunctionCall& call) {
  for (const TypedValue& v : call.arguments)
    if (!IsNullValue(v.value)) return Convert(v.value, v.type, call.result, call.context.session.options.dateOrder);
  return std::monostate{};
}

// Trailing blanks are not counted.
Value Len(const FunctionCall& call) {
  std::u16string text = Text(call.arguments[0]);
  size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  return static_cast<int64_t>(end);
}

// The bytes the value takes: two a character in the N types.
Value DataLength(const FunctionCall& call) {
  const TypedValue& v = call.arguments[0];
  if (!IsLengthSized(v.type.type)) return int64_t{StoredLength(v.type)};
  return static_cast<int64_t>((IsUnicode(v.type.type) ? 2 : 1) * TextLength(v.value));
}

Value Left(const FunctionCall& call) {
  int64_t n = Count(call.arguments[1]);
  if (n < 0) throw SqlError(Msg::InvalidLeftOrSubstringLength);
  std::u16string text = Text(call.arguments[0]);
  return Result(call, text.substr(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(text.size())))));
}

Value Right(const FunctionCall& call) {
  int64_t n = Count(call.arguments[1]);
  if (n < 0) throw SqlError(Msg::InvalidRightLength);
  std::u16string text = Text(call.arguments[0]);
  size_t keep = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(text.size())));
  return Result(call, text.substr(text.size() - keep));
}

// Characters start .. start + length - 1, counted from 1; a start before
// the text eats into the length.
Value Substring(const FunctionCall& call) {
  int64_t start = Count(call.arguments[1]);
  int64_t length = Count(call.arguments[2]);
  if (length < 0) throw SqlError(Msg::InvalidLeftOrSubstringLength);
  std::u16string text = Text(call.arguments[0]);
  int64_t end = start > INT64_MAX - length ? INT64_MAX : start + length;  // one past the last, 1-based
  int64_t first = std::max<int64_t>(start, 1);
  int64_t last = std::min<int64_t>(end, static_cast<int64_t>(text.size()) + 1);
  if (last <= first) return Result(call, u"");
  return Result(call, text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first)));
}

// Each code point mapped on its own, so the length stays as it was.
std::u16string MapCase(const std::u16string& text, bool upper) {
  std::u16string out;
  out.reserve(text.size());
  int32_t i = 0, n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U16_NEXT(text.data(), i, n, c);
    UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
    if (U16_LENGTH(mapped) != U16_LENGTH(c)) mapped = c;
    if (U_IS_BMP(mapped)) {
      out += static_cast<char16_t>(mapped);
    } else {
      out += static_cast<char16_t>(U16_LEAD(mapped));
      out += static_cast<char16_t>(U16_TRAIL(mapped));
    }
  }
  return out;
}

Value Upper(const FunctionCall& call) { return Result(call, MapCase(Text(call.arguments[0]), true)); }
Value Lower(const FunctionCall& call) { return Result(call, MapCase(Text(call.arguments[0]), false)); }

Value LTrim(const FunctionCall& call) {
  std::u16string text = Text(call.arguments[0]);
  size_t first = text.find_first_not_of(u' ');
  return Result(call, first == std::u16string::npos ? u"" : text.substr(first));
}

Value RTrim(const FunctionCall& call) {
  std::u16string text = Text(call.arguments[0]);
  size_t last = text.find_last_not_of(u' ');
  return Result(call, last == std::u16string::npos ? u"" : text.substr(0, last + 1));
}

// Every occurrence, found under the collation, left to right.
Value Replace(const FunctionCall& call) {
  std::u16string text = Text(call.arguments[0]);
  std::u16string find = Text(call.arguments[1]);
  std::u16string with = Text(call.arguments[2]);
  std::u16string out;
  size_t at = 0;
  while (true) {
    size_t hit = FindCollated(text, find, at, call.collation);
    if (hit == std::u16string::npos) break;
    out.append(text, at, hit - at);
    out += with;
    at = hit + find.size();
  }
  out.append(text, at, std::u16string::npos);
  return Result(call, std::move(out));
}

// The 1-based position of the first argument in the second, 0 when absent.
Value CharIndex(const FunctionCall& call) {
  int64_t start = call.arguments.size() > 2 ? Count(call.arguments[2]) : 1;
  std::u16string text = Text(call.arguments[1]);
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(text.size())) return int64_t{0};
  size_t hit = FindCollated(text, Text(call.arguments[0]), static_cast<size_t>(start - 1), call.collation);
  return hit == std::u16string::npos ? int64_t{0} : static_cast<int64_t>(hit + 1);
}

// A version 4 (random) UNIQUEIDENTIFIER from the system's random source.
Value NewId(const FunctionCall&) {
  std::random_device random;
  Guid g;
  for (uint8_t& b : g.bytes) b = static_cast<uint8_t>(random());
  g.bytes[7] = static_cast<uint8_t>((g.bytes[7] & 0x0F) | 0x40);  // the version, high in the third group
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // the variant
  return g;
}

TypeDecl GuidResult(const Arguments&) { return TypeDecl{SqlType::UniqueIdentifier, 0, 0}; }

constexpr int kAny = INT_MAX;

// An evaluator whose value is in the type the row's rule gives.
template <Value (*F)(const FunctionCall&)>
TypedValue Typed(const FunctionCall& call) {
  return TypedValue{F(call), call.result};
}

const ScalarFunction kFunctions[] = {
    {u"getdate", 0, 0, AnyArguments, DateTimeResult, false, Typed<GetDate>},
    {u"current_timestamp", 0, 0, AnyArguments, DateTimeResult, false, Typed<GetDate>},
    {u"sysdatetime", 0, 0, AnyArguments, DateTime2Result, false, Typed<SysDateTime>},
    {u"newid", 0, 0, AnyArguments, GuidResult, false, Typed<NewId>},
    {u"scope_identity", 0, 0, AnyArguments, BigIntResult, false, Typed<ScopeIdentity>},
    {u"schema_name", 0, 1, AnyArguments, NameResult, false, Typed<SchemaName>},
    {u"isnull", 2, 2, AnyArguments, IsNullResult, false, Typed<IsNull>},
    {u"coalesce", 1, kAny, CoalesceArguments, CoalesceResult, false, Typed<Coalesce>},
    {u"len", 1, 1, AnyArguments, LengthResult, true, Typed<Len>},
    {u"datalength", 1, 1, AnyArguments, LengthResult, true, Typed<DataLength>},
    {u"left", 2, 2, CountsAfterFirst, FirstText, true, Typed<Left>},
    {u"right", 2, 2, CountsAfterFirst, FirstText, true, Typed<Right>},
    {u"substring", 3, 3, SubstringArguments, FirstText, true, Typed<Substring>},
    {u"upper", 1, 1, AnyArguments, FirstText, true, Typed<Upper>},
    {u"lower", 1, 1, AnyArguments, FirstText, true, Typed<Lower>},
    {u"ltrim", 1, 1, AnyArguments, FirstText, true, Typed<LTrim>},
    {u"rtrim", 1, 1, AnyArguments, FirstText, true, Typed<RTrim>},
    {u"replace", 3, 3, AnyArguments, ReplaceResult, true, Typed<Replace>},
    {u"charindex", 2, 3, CountsAfterSecond, IntResult, true, Typed<CharIndex>},
};

}  // namespace

const ScalarFunction* FindScalarFunction(std::u16string_view folded) {
  for (const ScalarFunction& f : kFunctions)
    if (f.name == folded) return &f;
  for (const ScalarFunction& f : SystemFunctionRows())
    if (f.name == folded) return &f;
  return nullptr;
}

}  // namespace quillmoor::server
