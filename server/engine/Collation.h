// How text compares: the collations a database or a column can carry, their
// order (through ICU) and their form in SQLite.
//
// Text is stored as BLOBs of UTF-16 code units, which SQLite compares byte
// by byte; qm_text(x) turns such a BLOB into SQLite text, and the collations
// registered here (qm_ci_as, ...) order that text as SQL Server's collation
// of the same name does. Every comparison, sort and text key goes through
// CollatedOperand, so this file is the one place that decides text order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace quillmoor::server {

// What a collation distinguishes beyond the letters themselves.
enum class CollationRule : uint8_t {
  CaseInsensitive,    // _CI_AS: 'b' = 'B', 'e' <> 'é'
  CaseSensitive,      // _CS_AS: 'b' <> 'B', lower case first
  AccentInsensitive,  // _CI_AI: 'e' = 'É'
  CodePoint,          // _BIN2: Unicode code point order
};

struct Collation {
  std::u16string name;  // as SQL Server spells it
  CollationRule rule = CollationRule::CaseInsensitive;
};

// SQL_Latin1_General_CP1_CI_AS: the server's collation, master's, and that of
// every database and column created without a COLLATE clause.
const Collation& ServerCollation();

// The collation of that name (compared without regard to case); nullopt for
// one this server does not know (SQL Server's 448).
std::optional<Collation> FindCollation(std::u16string_view name);

// Orders two texts under a rule: negative, zero or positive. Trailing blanks
// do not count, as SQL Server pads the shorter text with blanks.
int CompareCollated(CollationRule rule, std::u16string_view a, std::u16string_view b);

// Registers qm_text() and the collations on a connection.
void RegisterCollations(sqlite3* db);

// The SQLite operand that compares and sorts a stored text expression (a
// column or a ? marker holding a UTF-16 BLOB) under the rule.
std::string CollatedOperand(const std::string& storedText, CollationRule rule);

}  // namespace quillmoor::server
