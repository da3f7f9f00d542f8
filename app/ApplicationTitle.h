// The application title: the caption of every error box.
#pragma once

#include <QString>

namespace quillmoor::app {

// The executable's file name without its folder, cut at its first dot, with
// every character after the first in lower case ("/usr/bin/quillmoor" gives
// "quillmoor", "C:/Programs/QuillMoor.exe" gives "Quillmoor").
QString ApplicationTitle(const QString& executablePath);

}  // namespace quillmoor::app
