// The texts the check sends: the window's design texts, groups of hard
// cases, and the user's own lines.
#pragma once

#include <QString>
#include <vector>

namespace quillmoor::check {

// The two text columns of the window's table hold this many UTF-16 units.
inline constexpr int kColumnLength = 50;

struct CorpusText {
  QString group;  // "design", "emoji", ... or "corpus" for the user's lines
  QString name;   // what the case shows, for the table
  QString text;
};

// The design texts first, then one group per kind of hard case.
std::vector<CorpusText> BuiltInCorpus();

// Reads one text per line of a UTF-8 file. Besides plain UTF-8, \uXXXX
// gives any UTF-16 unit (so \uD800 is a lone surrogate), \UXXXXXXXX any code
// point, \\ a backslash; a CR before the line feed, blank lines and a byte
// order mark at the start are dropped. Throws
// std::runtime_error naming the file and line when it cannot be read.
std::vector<CorpusText> ReadCorpusFile(const QString& path);

// The text of one corpus line with its escapes resolved; throws
// std::invalid_argument on an escape that is not one of the three.
QString UnescapeCorpusLine(const QString& line);

}  // namespace quillmoor::check
