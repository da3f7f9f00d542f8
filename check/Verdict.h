// What became of one text on one path: the text that came back compared
// with the text that was sent, UTF-16 unit by unit.
#pragma once

#include <QString>
#include <optional>

#include "check/Corpus.h"

namespace quillmoor::check {

enum class Outcome {
  Exact,      // the same units came back
  Refused,    // the server or driver refused the insert
  Truncated,  // a prefix of the text came back
  Changed,    // a unit differs (or units were added)
  Missing,    // the insert succeeded, yet no row came back for it
};

struct Verdict {
  Outcome outcome = Outcome::Exact;
  QString message;     // Refused: the server's or driver's message
  int keptUnits = 0;   // Truncated: how many units came back
  int unit = 0;        // Changed: the first differing unit, counted from 1
  std::optional<char16_t> sentUnit;  // Changed: none when the text had ended
  std::optional<char16_t> gotUnit;   // Changed: none when what came back had ended or was NULL
  std::optional<QString> got;        // what came back (none: NULL or no row)
};

// A text that a sound stack may refuse as a whole: longer than the column,
// or not well-formed UTF-16 (a lone surrogate). Cutting or changing it is
// still damage.
bool RefusalIsSound(const QString& text);
bool HasLoneSurrogate(const QString& text);

// Exact, or refused where RefusalIsSound.
bool Survived(const QString& sent, const Verdict& verdict);

// Compares what came back (none for a NULL) with what was sent.
Verdict Judge(const QString& sent, const std::optional<QString>& got);
Verdict RefusedVerdict(const QString& message);
Verdict MissingVerdict();

// "exact", "refused", "truncated", "changed", "missing".
QString OutcomeName(Outcome outcome);
// One line: "exact", "truncated: 50 of 51 units kept",
// "changed at unit 4: sent U+0041, got U+003F", "refused: <message>".
QString Describe(const Verdict& verdict);
// A short form for the table's cells: "exact", "cut@51", "changed@4",
// "refused", "refused ok" (a sound refusal), "missing".
QString CellText(const QString& sent, const Verdict& verdict);
// "U+0041"
QString UnitName(char16_t unit);

}  // namespace quillmoor::check
