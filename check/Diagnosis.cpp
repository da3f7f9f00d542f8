#include "check/Diagnosis.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace quillmoor::check {

namespace {

bool HasNonAscii(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; });
}

// Equal lengths, and wherever the two differ the second holds '?'.
template <typename Units>
bool DiffersOnlyByQuestionMarks(const Units& sent, const Units& got) {
  if (sent.size() != got.size() || sent == got) return false;
  for (qsizetype i = 0; i < static_cast<qsizetype>(sent.size()); ++i)
    if (sent[i] != got[i] && got[i] != u'?') return false;
  return true;
}

}  // namespace

bool HasSupplementary(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) return true;
  return false;
}

bool BecameQuestionMarks(const QString& sent, const QString& got) {
  // A pair may become one '?' (converted per character) or two (per unit).
  return DiffersOnlyByQuestionMarks(sent, got) || DiffersOnlyByQuestionMarks(sent.toUcs4(), got.toUcs4());
}

bool Utf8ReadAsSingleByte(const QString& sent, const QString& got) {
  if (got.isEmpty() || got == sent || !HasNonAscii(sent)) return false;
  const QByteArray bytes = sent.toUtf8();
  const QString latin1 = QString::fromLatin1(bytes);
  QStringDecoder windows1252("windows-1252");
  const QString cp1252 = windows1252.isValid() ? windows1252.decode(bytes) : QString();
  return latin1.startsWith(got) || (!cp1252.isEmpty() && cp1252.startsWith(got));
}

namespace {

// The plain letter a code page's best fit puts for a character: its
// compatibility decomposition without marks (é, Ａ, ﬁ's f), or for the few
// letters that have none, the letter they are drawn from. None when the
// character has no plainer form.
std::optional<char32_t> PlainerForm(char32_t point) {
  static const std::pair<char32_t, char32_t> kWithoutDecomposition[] = {
      {U'\u0141', U'L'}, {U'\u0142', U'l'}, {U'\u0110', U'D'}, {U'\u0111', U'd'}, {U'\u0126', U'H'},
      {U'\u0127', U'h'}, {U'\u0131', U'i'}, {U'\u00D8', U'O'}, {U'\u00F8', U'o'}, {U'\u0166', U'T'},
      {U'\u0167', U't'}};
  for (const auto& [letter, plain] : kWithoutDecomposition)
    if (letter == point) return plain;
  QString decomposed;
  for (QChar c : QString::fromUcs4(&point, 1).normalized(QString::NormalizationForm_KD))
    if (c.category() != QChar::Mark_NonSpacing) decomposed += c;
  const QList<uint> points = decomposed.toUcs4();
  if (points.isEmpty() || points[0] == point) return std::nullopt;
  return points[0];
}

}  // namespace

bool FoldedToLookAlikes(const QString& sent, const QString& got) {
  const QList<uint> s = sent.toUcs4(), g = got.toUcs4();
  qsizetype j = 0;
  bool folded = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (j < g.size() && g[j] == s[i]) {
      ++j;
      continue;
    }
    folded = true;
    if (QChar::category(s[i]) == QChar::Mark_NonSpacing) continue;  // a combining mark dropped
    const std::optional<char32_t> plain = PlainerForm(s[i]);
    if (!plain || j >= g.size() || g[j] != *plain) return false;
    ++j;
  }
  return folded && j == g.size();
}

namespace {

QString CountText(int n) { return n == 1 ? u"1 text"_qs : QStringLiteral("%1 texts").arg(n); }

Diagnosis QuestionMarks(Path path, int texts, const QString& localeEncoding) {
  Diagnosis d{path, u"question-marks"_qs, {}, {}, texts};
  const QString seen = CountText(texts) + u" came back with characters turned into '?'"_qs;
  switch (path) {
    case Path::VarcharLiteral:
      d.setting = u"collation"_qs;
      d.message = seen + u": the VARCHAR column holds only the characters of its collation's code page. Keep such "
                         u"text in NVARCHAR columns and send it as typed wide parameters or N'...' literals (as the "
                         u"window does), or give the column a collation whose code page holds it (a _UTF8 collation "
                         u"on SQL Server 2019 and later)."_qs;
      break;
    case Path::Narrow:
      if (localeEncoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0) {
        d.setting = u"locale"_qs;
        d.message = seen + QStringLiteral(": the program's locale encoding %1 cannot hold them, so they were lost "
                                          "before the driver saw them. Run programs that use the narrow calls in a "
                                          "UTF-8 locale (LANG=C.UTF-8), with the driver's client character set "
                                          "(FreeTDS: ClientCharset / client charset) UTF-8 as well.")
                                .arg(localeEncoding);
        break;
      }
      [[fallthrough]];
    default:
      d.setting = u"ClientCharset"_qs;
      d.message = seen + u": the driver converted the text through a character set that cannot hold them, its "
                         u"client character set. For FreeTDS set ClientCharset=UTF-8 in the data source (odbc.ini) "
                         u"or client charset = UTF-8 in freetds.conf."_qs;
  }
  return d;
}

Diagnosis Utf8AsSingleByte(Path path, int texts) {
  return {path, u"utf8-read-as-single-byte"_qs, u"ClientCharset"_qs,
          CountText(texts) + u" came back as their UTF-8 bytes read one by one as single-byte characters (Ð, Ñ, "
                             u"Ã, ...): the program sends UTF-8 but the driver's client character set is a "
                             u"single-byte one. For FreeTDS set ClientCharset=UTF-8 in the data source (odbc.ini) or "
                             u"client charset = UTF-8 in freetds.conf. Programs that read the text back the same "
                             u"way may not notice, but every other client sees the damaged text."_qs,
          texts};
}

Diagnosis Ucs2(Path path, int texts) {
  return {path, u"ucs2"_qs, u"UCS-2"_qs,
          CountText(texts) + u" with characters outside the basic plane (extension B, emoji) were damaged while "
                             u"every basic-plane text survived: something on this path converts through UCS-2, "
                             u"which has no surrogate pairs. Send such text through the wide calls, or use a driver "
                             u"and character set conversion that handle UTF-16 (FreeTDS with TDS_Version 7.1 or "
                             u"later and ClientCharset=UTF-8)."_qs,
          texts};
}

Diagnosis CutAtLength(Path path, int texts) {
  return {path, u"cut-at-length"_qs, u"ANSI_WARNINGS"_qs,
          CountText(texts) + QStringLiteral(" longer than the column's %1 units were cut to fit instead of refused: "
                                            "the session runs with SET ANSI_WARNINGS OFF (SQL Server refuses such "
                                            "values when it is ON, its default) or the driver cuts values to a "
                                            "declared size. Widen the column to keep whole texts.")
                                 .arg(kColumnLength),
          texts};
}

Diagnosis Folding(Path path, int texts) {
  return {path, u"collation-folding"_qs, u"collation"_qs,
          CountText(texts) + u" came back with letters folded to plain look-alikes (accents dropped, compatibility "
                             u"forms replaced): the database collation's code page maps what it cannot hold to the "
                             u"nearest letter. Keep such text in NVARCHAR columns sent as wide parameters or "
                             u"N'...' literals, or choose a collation whose code page holds it."_qs,
          texts};
}

bool CutAtColumnLength(const CorpusText& text, const Verdict& v) {
  if (v.outcome != Outcome::Truncated || text.text.size() <= kColumnLength) return false;
  // A pair that straddles the limit may lose its first half as well.
  return v.keptUnits == kColumnLength ||
         (v.keptUnits == kColumnLength - 1 && text.text[kColumnLength - 1].isHighSurrogate());
}

bool Damaged(const Verdict& v) { return v.outcome != Outcome::Exact; }

// Supplementary texts that fit the column all damaged, and at least one
// basic-plane non-ASCII text, every one of them exact.
int Ucs2Texts(const std::vector<PathOutcome>& outcomes) {
  int supplementaryDamaged = 0, supplementaryFine = 0, bmpDamaged = 0, bmpFine = 0;
  for (const PathOutcome& o : outcomes) {
    const QString& t = o.text->text;
    if (t.size() > kColumnLength || HasLoneSurrogate(t) || !HasNonAscii(t)) continue;
    if (HasSupplementary(t)) (Damaged(o.verdict) ? supplementaryDamaged : supplementaryFine)++;
    else (Damaged(o.verdict) ? bmpDamaged : bmpFine)++;
  }
  return supplementaryDamaged > 0 && supplementaryFine == 0 && bmpDamaged == 0 && bmpFine > 0 ? supplementaryDamaged
                                                                                                : 0;
}

}  // namespace

std::vector<Diagnosis> Diagnose(Path path, const std::vector<PathOutcome>& outcomes, const QString& localeEncoding) {
  int questionMarks = 0, mojibake = 0, cut = 0, folded = 0;
  for (const PathOutcome& o : outcomes) {
    const QString& sent = o.text->text;
    const Verdict& v = o.verdict;
    if (CutAtColumnLength(*o.text, v)) ++cut;
    // No encoding holds a lone surrogate: its '?' says nothing of the stack.
    if (!v.got || !Damaged(v) || HasLoneSurrogate(sent)) continue;
    if (BecameQuestionMarks(sent, *v.got)) ++questionMarks;
    else if (Utf8ReadAsSingleByte(sent, *v.got)) ++mojibake;
    else if (FoldedToLookAlikes(sent, *v.got)) ++folded;
  }
  std::vector<Diagnosis> found;
  if (questionMarks > 0) found.push_back(QuestionMarks(path, questionMarks, localeEncoding));
  if (mojibake > 0) found.push_back(Utf8AsSingleByte(path, mojibake));
  if (const int n = Ucs2Texts(outcomes)) found.push_back(Ucs2(path, n));
  if (cut > 0) found.push_back(CutAtLength(path, cut));
  if (folded > 0) found.push_back(Folding(path, folded));
  return found;
}

}  // namespace quillmoor::check
