// The application title: the caption of every error box.
#pragma once

#include <QString>

namespace quillmoor::app {

// The executable's file name without its folder, cut at its first dot, with
// the first character in upper case and the rest in lower case
// ("/usr/bin/quillmoor" gives "Quillmoor").
QString ApplicationTitle(const QString& executablePath);

}  // namespace quillmoor::app
