// The window's statement lines as the bare client sends them.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace quillmoor::bench {

inline QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Every line followed by CR LF, as the window's query sends its lines.
inline std::u16string Batch(const QStringList& lines) {
  std::u16string text;
  for (const QString& line : lines) text += line.toStdU16String() + u"\r\n";
  return text;
}

}  // namespace quillmoor::bench
