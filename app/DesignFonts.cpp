#include "app/DesignFonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QtEndian>
#include <cmath>

#include "app/launch/WineTahoma.h"

namespace quillmoor::app {

namespace {

quint16 BigEndian16(const QByteArray& table, int offset) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(table.constData()) + offset);
}

}  // namespace

void InstallDesignFont() {
  if (!QFontDatabase::families().contains(QStringLiteral("Tahoma")))
    for (const char* path : kWineTahomaFiles)
      if (QFile::exists(QString::fromLatin1(path))) QFontDatabase::addApplicationFont(QString::fromLatin1(path));
  QApplication::setFont(TahomaFont(kDesignFontPixels, false));
}

QFont TahomaFont(int pixelHeight, bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  // Unhinted: the copy of Tahoma that Debian ships has no hinting
  // instructions and WenQuanYi, the fallback for the Chinese text here, asks
  // fontconfig for none (a rule Qt does not read), so the system's "slight"
  // hinting would mean FreeType's automatic hinter guessing stems for every
  // glyph of both, twice (for its advance, then for its image): a tenth of
  // start-up. The layout is the same either way, as under slight hinting Qt
  // places glyphs by the font's own advances too.
  font.setHintingPreference(QFont::PreferNoHinting);
  // The bold face drawn without antialiasing, as the design's system drew
  // Tahoma at 8 points: antialiased, Wine's Tahoma Bold spreads its 1.5-pixel
  // stems over two pixels of grey and reads hardly heavier than the regular
  // face. The advances are the same either way, so every text keeps its box.
  // The regular face says it is antialiased, or a control in it would take
  // the bold window font's strategy.
  font.setStyleStrategy(bold ? QFont::NoAntialias : QFont::PreferDefault);
  return font;
}

int DesignTextHeight(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2");
  const QByteArray head = raw.fontTable("head");
  constexpr int kWinAscent = 74, kWinDescent = 76, kUnitsPerEm = 18;
  if (os2.size() < kWinDescent + 2 || head.size() < kUnitsPerEm + 2 || BigEndian16(head, kUnitsPerEm) == 0)
    return QFontMetrics(font).height();
  const double pixelsPerUnit = raw.pixelSize() / BigEndian16(head, kUnitsPerEm);
  return static_cast<int>(std::lround(BigEndian16(os2, kWinAscent) * pixelsPerUnit) +
                          std::lround(BigEndian16(os2, kWinDescent) * pixelsPerUnit));
}

}  // namespace quillmoor::app
