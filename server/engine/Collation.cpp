#include "server/engine/Collation.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

struct KnownCollation {
  std::u16string_view name;
  CollationRule rule;
  const char* sqliteName;
};

// The collations a CREATE DATABASE or a column may name. The Latin1_General
// families share the Windows rules for Unicode text, which ICU's root order
// follows; SQL_Latin1_General_CP1 is the server default.
constexpr std::array<KnownCollation, 10> kKnown = {{
    {u"SQL_Latin1_General_CP1_CI_AS", CollationRule::CaseInsensitive, "qm_ci_as"},
    {u"Latin1_General_CI_AS", CollationRule::CaseInsensitive, "qm_ci_as"},
    {u"Latin1_General_100_CI_AS", CollationRule::CaseInsensitive, "qm_ci_as"},
    {u"SQL_Latin1_General_CP1_CS_AS", CollationRule::CaseSensitive, "qm_cs_as"},
    {u"Latin1_General_CS_AS", CollationRule::CaseSensitive, "qm_cs_as"},
    {u"Latin1_General_100_CS_AS", CollationRule::CaseSensitive, "qm_cs_as"},
    {u"SQL_Latin1_General_CP1_CI_AI", CollationRule::AccentInsensitive, "qm_ci_ai"},
    {u"Latin1_General_CI_AI", CollationRule::AccentInsensitive, "qm_ci_ai"},
    {u"Latin1_General_BIN2", CollationRule::CodePoint, "qm_bin2"},
    {u"Latin1_General_100_BIN2", CollationRule::CodePoint, "qm_bin2"},
}};

const char* SqliteName(CollationRule rule) {
  for (const KnownCollation& known : kKnown)
    if (known.rule == rule) return known.sqliteName;
  return "qm_ci_as";
}

// One ICU collator per rule, opened once; ICU's compare calls are safe from
// many threads on one collator.
const UCollator* Collator(CollationRule rule) {
  static const std::array<UCollator*, 3> collators = [] {
    std::array<UCollator*, 3> opened{};
    const UColAttributeValue strengths[] = {UCOL_SECONDARY, UCOL_TERTIARY, UCOL_PRIMARY};
    for (size_t i = 0; i < opened.size(); ++i) {
      UErrorCode status = U_ZERO_ERROR;
      opened[i] = ucol_open("", &status);
      if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU collator: ") + u_errorName(status));
      ucol_setStrength(opened[i], strengths[i]);
    }
    return opened;
  }();
  return collators[static_cast<size_t>(rule)];
}

std::u16string_view WithoutTrailingBlanks(std::u16string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  return text.substr(0, end);
}

int CollateCallback(void* rule, int leftBytes, const void* left, int rightBytes, const void* right) {
  std::u16string_view a(static_cast<const char16_t*>(left), static_cast<size_t>(leftBytes) / sizeof(char16_t));
  std::u16string_view b(static_cast<const char16_t*>(right), static_cast<size_t>(rightBytes) / sizeof(char16_t));
  return CompareCollated(*static_cast<const CollationRule*>(rule), a, b);
}

// qm_text(x): a stored UTF-16 BLOB as SQLite text; anything else unchanged.
void TextFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (sqlite3_value_type(v) != SQLITE_BLOB) {
    sqlite3_result_value(context, v);
    return;
  }
  int bytes = sqlite3_value_bytes(v) & ~1;
  const void* data = bytes ? sqlite3_value_blob(v) : u"";
  sqlite3_result_text16le(context, data, bytes, SQLITE_TRANSIENT);
}

}  // namespace

const Collation& ServerCollation() {
  static const Collation collation{std::u16string(kKnown[0].name), kKnown[0].rule};
  return collation;
}

std::optional<Collation> FindCollation(std::u16string_view name) {
  for (const KnownCollation& known : kKnown)
    if (EqualsIgnoreCase(known.name, name)) return Collation{std::u16string(known.name), known.rule};
  return std::nullopt;
}

int CompareCollated(CollationRule rule, std::u16string_view a, std::u16string_view b) {
  a = WithoutTrailingBlanks(a);
  b = WithoutTrailingBlanks(b);
  auto length = [](std::u16string_view s) { return static_cast<int32_t>(s.size()); };
  if (rule == CollationRule::CodePoint)
    return u_strCompare(reinterpret_cast<const UChar*>(a.data()), length(a), reinterpret_cast<const UChar*>(b.data()),
                        length(b), true);
  return ucol_strcoll(Collator(rule), reinterpret_cast<const UChar*>(a.data()), length(a),
                      reinterpret_cast<const UChar*>(b.data()), length(b));
}

void RegisterCollations(sqlite3* db) {
  // The collators open here, outside SQLite's callbacks, which an exception must not cross.
  Collator(CollationRule::CaseInsensitive);
  static constexpr CollationRule kRules[] = {CollationRule::CaseInsensitive, CollationRule::CaseSensitive,
                                             CollationRule::AccentInsensitive, CollationRule::CodePoint};
  for (const CollationRule& rule : kRules)
    sqlite3_create_collation_v2(db, SqliteName(rule), SQLITE_UTF16LE, const_cast<CollationRule*>(&rule),
                                CollateCallback, nullptr);
  sqlite3_create_function(db, "qm_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                          TextFunction, nullptr, nullptr);
}

std::string CollatedOperand(const std::string& storedText, CollationRule rule) {
  return "qm_text(" + storedText + ") COLLATE " + SqliteName(rule);
}

}  // namespace quillmoor::server
