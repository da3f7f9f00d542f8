// The check's result for a person: the stack, a table of verdicts, the
// details of every text that did not survive, the diagnoses, the clean-up
// and a summary.
#pragma once

#include <QString>

#include "check/CheckRun.h"

namespace quillmoor::check {

QString TextReport(const CheckResult& result);

// The text with what a terminal would not show plainly (controls, format
// and private-use characters, marks, lone surrogates, blanks other than the
// space) written as \u{XXXX}, cut after maxPoints code points.
QString Printable(const QString& text, int maxPoints);

}  // namespace quillmoor::check
