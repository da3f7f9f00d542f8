#include "check/Corpus.h"

#include <QFile>
#include <stdexcept>

namespace quillmoor::check {

namespace {

// Unlike QString::fromUtf16, which takes a leading U+FEFF or U+FFFE for a
// byte order mark and drops it.
QString FromUtf16(const char16_t* units) { return QStringView(units).toString(); }

// Texts at the column's length: exactly full, one unit over, and a
// surrogate pair that straddles the limit or just fits.
std::vector<CorpusText> LengthCases() {
  const QString pair = FromUtf16(u"\U00020000");
  return {
      {u"length"_qs, u"50 Cyrillic letters, the column's length"_qs, u"\u0416"_qs.repeated(kColumnLength)},
      {u"length"_qs, u"51 Cyrillic letters, one over"_qs, u"\u0416"_qs.repeated(kColumnLength + 1)},
      {u"length"_qs, u"48 letters and a pair: exactly 50 units"_qs, u"\u0416"_qs.repeated(kColumnLength - 2) + pair},
      {u"length"_qs, u"49 letters and a pair split by the limit"_qs, u"\u0416"_qs.repeated(kColumnLength - 1) + pair},
  };
}

}  // namespace

std::vector<CorpusText> BuiltInCorpus() {
  std::vector<CorpusText> corpus = {
      {u"design"_qs, u"first name, a Latin A among Cyrillic"_qs,
       FromUtf16(u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020\u0416\u0423\u0420\u041D\u0410\u041B\u042B")},
      {u"design"_qs, u"last name, Chinese"_qs, FromUtf16(u"\u7A0E\u52A1\u4EE3\u7406")},
      {u"look-alike"_qs, u"Cyrillic only"_qs, FromUtf16(u"\u0420\u0410\u0421\u041A\u041E\u041B")},
      {u"look-alike"_qs, u"Latin P, A, C, K, O before a Cyrillic L"_qs, FromUtf16(u"PACKO\u041B")},
      {u"latin"_qs, u"Latin-1 letters"_qs, FromUtf16(u"Gr\u00F6\u00DFe, caf\u00E9")},
      {u"latin"_qs, u"Latin letters outside Latin-1"_qs, FromUtf16(u"\u0141\u00F3d\u017A, \u0160koda")},
      {u"cjk"_qs, u"Chinese and Japanese, basic plane"_qs, FromUtf16(u"\u6F22\u5B57\u304B\u306A\u4EA4\u3058\u308A")},
      {u"cjk"_qs, u"Korean"_qs, FromUtf16(u"\uD55C\uAD6D\uC5B4")},
      {u"cjk-ext-b"_qs, u"extension B only"_qs, FromUtf16(u"\U00020000\U00020001\U0002A6A5")},
      {u"cjk-ext-b"_qs, u"extension B among basic-plane characters"_qs, FromUtf16(u"\U00020BB7\u91CE\u5BB6")},
      {u"emoji"_qs, u"thumbs up, medium skin tone"_qs, FromUtf16(u"\U0001F44D\U0001F3FD")},
      {u"emoji"_qs, u"woman technologist (ZWJ sequence)"_qs, FromUtf16(u"\U0001F469\u200D\U0001F4BB")},
      {u"emoji"_qs, u"family of four (ZWJ sequence)"_qs,
       FromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
      {u"emoji"_qs, u"flag (regional indicators)"_qs, FromUtf16(u"\U0001F1E9\U0001F1EA")},
      {u"combining"_qs, u"e and a combining acute"_qs, FromUtf16(u"cafe\u0301")},
      {u"combining"_qs, u"two marks on one letter"_qs, FromUtf16(u"a\u0308\u0304")},
      {u"combining"_qs, u"Vietnamese, decomposed"_qs, FromUtf16(u"Vie\u0302\u0323t")},
      {u"rtl"_qs, u"Hebrew"_qs, FromUtf16(u"\u05E9\u05DC\u05D5\u05DD")},
      {u"rtl"_qs, u"Arabic"_qs, FromUtf16(u"\u0645\u0631\u062D\u0628\u0627")},
      {u"rtl"_qs, u"right-to-left embedding around Hebrew"_qs, FromUtf16(u"\u202B\u05E9\u05DC\u05D5\u05DD\u202C")},
      {u"rtl"_qs, u"marks and isolates in mixed text"_qs, FromUtf16(u"abc \u200F\u2067\u0645\u0631\u062D\u0628\u0627\u2069\u200E def")},
      {u"zero-width"_qs, u"zero-width space"_qs, FromUtf16(u"a\u200Bb")},
      {u"zero-width"_qs, u"zero-width non-joiner and joiner"_qs, FromUtf16(u"\u200C\u200D")},
      {u"zero-width"_qs, u"U+FEFF at the start"_qs, FromUtf16(u"\uFEFFstart")},
      {u"zero-width"_qs, u"U+FEFF inside"_qs, FromUtf16(u"mid\uFEFFdle")},
      {u"noncharacter"_qs, u"U+FFFE"_qs, FromUtf16(u"\uFFFE")},
      {u"noncharacter"_qs, u"U+FFFF"_qs, FromUtf16(u"\uFFFF")},
      {u"noncharacter"_qs, u"U+FDD0"_qs, FromUtf16(u"\uFDD0")},
      {u"noncharacter"_qs, u"U+10FFFF"_qs, FromUtf16(u"\U0010FFFF")},
      // Lone surrogates cannot be written as char16_t literals of code points.
      {u"surrogate"_qs, u"lone high surrogate"_qs, QString(QChar(0xD800))},
      {u"surrogate"_qs, u"lone low surrogate between letters"_qs, u"a"_qs + QChar(0xDC00) + u"b"_qs},
      {u"surrogate"_qs, u"low before high"_qs, QString(QChar(0xDC00)) + QChar(0xD800)},
  };
  for (CorpusText& text : LengthCases()) corpus.push_back(std::move(text));
  const std::vector<CorpusText> blanks = {
      {u"blanks"_qs, u"empty"_qs, QString(u""_qs)},
      {u"blanks"_qs, u"leading blanks"_qs, u"  leading"_qs},
      {u"blanks"_qs, u"trailing blanks"_qs, u"trailing  "_qs},
      {u"blanks"_qs, u"only blanks"_qs, u"   "_qs},
      {u"blanks"_qs, u"no-break and ideographic spaces"_qs, FromUtf16(u"\u00A0x\u00A0\u3000\u7A0E\u3000")},
      {u"blanks"_qs, u"a tab first"_qs, u"\tTab"_qs},
  };
  corpus.insert(corpus.end(), blanks.begin(), blanks.end());
  return corpus;
}

QString UnescapeCorpusLine(const QString& line) {
  QString text;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != u'\\') {
      text += line[i];
      continue;
    }
    const QChar kind = i + 1 < line.size() ? line[i + 1] : QChar();
    if (kind == u'\\') {
      text += u'\\';
      ++i;
      continue;
    }
    const int digits = kind == u'u' ? 4 : kind == u'U' ? 8 : 0;
    if (digits == 0) throw std::invalid_argument("a backslash must begin \\uXXXX, \\UXXXXXXXX or \\\\");
    bool ok = false;
    const QString hex = line.mid(i + 2, digits);
    const uint value = hex.size() == digits ? hex.toUInt(&ok, 16) : 0;
    if (!ok) throw std::invalid_argument("\\u takes 4 and \\U 8 hexadecimal digits");
    if (digits == 4) {
      text += QChar(static_cast<char16_t>(value));
    } else {
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        throw std::invalid_argument("\\U names no code point (use \\u for a lone surrogate)");
      const char32_t point = value;
      text += QString::fromUcs4(&point, 1);
    }
    i += 1 + digits;
  }
  return text;
}

std::vector<CorpusText> ReadCorpusFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read the corpus " + path.toStdString() + ": " + file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // an editor's byte order mark is no text
  std::vector<CorpusText> texts;
  int number = 0;
  for (QByteArray line : bytes.split('\n')) {
    ++number;
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;  // blank lines separate; the empty text is a built-in case
    const QString decoded = QString::fromUtf8(line);
    const std::string where = path.toStdString() + ":" + std::to_string(number) + ": ";
    if (decoded.toUtf8() != line) throw std::runtime_error(where + "the line is not UTF-8");
    try {
      texts.push_back({u"corpus"_qs, QStringLiteral("line %1").arg(number), UnescapeCorpusLine(decoded)});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(where + error.what());
    }
  }
  return texts;
}

}  // namespace quillmoor::check
