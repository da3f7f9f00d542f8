// Finds the :name parameter markers of a command text.
#pragma once

#include <QString>
#include <QStringList>

namespace quillmoor::data {

struct ScannedCommand {
  QString text;       // each marker replaced by '?', each "::" by ':'
  QStringList names;  // one per marker, in order of appearance
};

// A marker is a colon outside a stretch quoted by ', " or ` and not followed
// by a second colon; its name runs up to CR, LF, space, ')', ',' or ';'.
// A colon directly followed by one of those ends no name and stays as it is.
ScannedCommand ScanParameters(const QString& commandText);

}  // namespace quillmoor::data
