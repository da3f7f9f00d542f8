// Known patterns of damage, recognised over all texts of one path, each
// with the setting that causes it.
#pragma once

#include <QString>
#include <vector>

#include "check/Corpus.h"
#include "check/Paths.h"
#include "check/Verdict.h"

namespace quillmoor::check {

struct Diagnosis {
  Path path;
  QString pattern;  // "question-marks", "utf8-read-as-single-byte", "ucs2", "cut-at-length", "collation-folding"
  QString setting;  // what to change: "ClientCharset", "locale", "collation", "ANSI_WARNINGS", ...
  QString message;  // what was seen and what to change, one paragraph
  int texts = 0;    // how many texts show it
};

struct PathOutcome {
  const CorpusText* text;
  Verdict verdict;
};

// The patterns that the verdicts of one path show, in a fixed order.
// localeEncoding is the codeset the narrow path encoded its texts in.
std::vector<Diagnosis> Diagnose(Path path, const std::vector<PathOutcome>& outcomes, const QString& localeEncoding);

// The recognisers, one per pattern.
// Every differing unit (or code point) came back as '?'.
bool BecameQuestionMarks(const QString& sent, const QString& got);
// The text's UTF-8 bytes came back one character each (ISO-8859-1 or
// Windows-1252), whole or cut short.
bool Utf8ReadAsSingleByte(const QString& sent, const QString& got);
// got is sent with some letters replaced by plainer ones (accents dropped,
// compatibility forms and letters such as Ł made plain) and combining marks
// left out: the best-fit mapping of a code page.
bool FoldedToLookAlikes(const QString& sent, const QString& got);
// Holds a well-formed surrogate pair.
bool HasSupplementary(const QString& text);

}  // namespace quillmoor::check
