#include "check/TextReport.h"

#include <QStringList>

namespace quillmoor::check {

namespace {

bool ShownPlainly(char32_t point) {
  if (point == u' ') return true;
  switch (QChar::category(point)) {
    case QChar::Other_Control: case QChar::Other_Format: case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse: case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Separator_Space: case QChar::Separator_Line: case QChar::Separator_Paragraph:
      return false;
    default:
      return QChar::isPrint(point);
  }
}

QString Padded(const QString& text, int width) { return text.leftJustified(width, u' '); }

QString StackLines(const Stack& s) {
  QString out = u"stack:\n"_qs;
  const auto line = [&](const QString& label, const QString& value) { out += u"  "_qs + Padded(label, 13) + value + u'\n'; };
  line(u"driver"_qs, s.driver.driverName + u' ' + s.driver.driverVersion);
  line(u"TDS version"_qs, s.driver.tdsVersion.value_or(u"not reported by this driver"_qs));
  line(u"server"_qs, s.driver.serverName + u' ' + s.driver.serverVersion);
  if (!s.versionText.isEmpty()) line(u"@@VERSION"_qs, s.versionText);
  line(u"collation"_qs, s.collation.value_or(u"not reported: "_qs + s.collationMessage));
  line(u"locale"_qs, s.localeEncoding + u" (the narrow calls' encoding)"_qs);
  return out;
}

constexpr int kCellWidth = 15;

QString Table(const CheckResult& r) {
  QString out = u"  #  "_qs + Padded(u"group"_qs, 13);
  for (Path p : r.paths) out += Padded(PathTitle(p), kCellWidth);
  out += u"text\n"_qs;
  for (std::size_t i = 0; i < r.texts.size(); ++i) {
    const TextResult& t = r.texts[i];
    out += QString::number(i + 1).rightJustified(3) + u"  "_qs + Padded(t.text.group, 13);
    for (const Verdict& v : t.verdicts) out += Padded(CellText(t.text.text, v), kCellWidth);
    out += Printable(t.text.text, 24) + u'\n';
  }
  return out;
}

QString Details(const CheckResult& r) {
  QString out;
  for (std::size_t i = 0; i < r.texts.size(); ++i) {
    const TextResult& t = r.texts[i];
    for (std::size_t p = 0; p < r.paths.size(); ++p) {
      const Verdict& v = t.verdicts[p];
      if (Survived(t.text.text, v)) continue;
      out += QStringLiteral("  %1 %2 (%3), %4: %5").arg(i + 1).arg(t.text.group, t.text.name, PathTitle(r.paths[p]), Describe(v));
      if (v.got && v.outcome == Outcome::Changed) out += u"; came back as \""_qs + Printable(*v.got, 24) + u'"';
      out += u'\n';
    }
  }
  return out.isEmpty() ? out : u"not exact:\n"_qs + out;
}

QString Diagnoses(const CheckResult& r) {
  if (r.diagnoses.empty()) return {};
  QString out = u"diagnosis:\n"_qs;
  for (const Diagnosis& d : r.diagnoses)
    out += u"  "_qs + PathTitle(d.path) + u" ["_qs + d.setting + u"]: "_qs + d.message + u'\n';
  return out;
}

QString Cleanup(const CheckResult& r) {
  QString out;
  for (const Leftover& l : r.cleanup)
    out += QStringLiteral("  %1 %2 %3: %4\n").arg(l.removed ? u"removed"_qs : r.kept ? u"kept"_qs : u"LEFT"_qs, l.kind, l.name, l.how);
  return out.isEmpty() ? out : u"clean-up:\n"_qs + out;
}

QString Summary(const CheckResult& r) {
  QStringList titles;
  for (Path p : r.paths) titles << PathTitle(p);
  QString out = QStringLiteral("summary: %1 of %2 checks survived (%3 texts through %4): %5 exact, %6 refused as a "
                               "whole, as a text longer than the column or with a lone surrogate may be\n")
                    .arg(r.SurvivedChecks())
                    .arg(r.Checks())
                    .arg(r.texts.size())
                    .arg(titles.join(u", "_qs))
                    .arg(r.ExactChecks())
                    .arg(r.SurvivedChecks() - r.ExactChecks());
  out += r.AllSurvived() ? u"every text survived on every path checked\n"_qs
                         : QStringLiteral("%1 checks did not survive\n").arg(r.Checks() - r.SurvivedChecks());
  return out;
}

}  // namespace

QString Printable(const QString& text, int maxPoints) {
  QString out;
  int points = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (points++ == maxPoints) return out + u"..."_qs;
    char32_t point = text[i].unicode();
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (pair) point = QChar::surrogateToUcs4(text[i], text[i + 1]);
    if (ShownPlainly(point)) out += pair ? text.mid(i, 2) : QString(text[i]);
    else out += u"\\u{"_qs + QString::number(static_cast<uint>(point), 16).toUpper().rightJustified(4, u'0') + u'}';
    if (pair) ++i;
  }
  return out;
}

QString TextReport(const CheckResult& r) {
  QString out = u"quillmoor-check against "_qs + r.target + u", database "_qs + r.database + u'\n';
  out += StackLines(r.stack);
  out += Table(r);
  out += Details(r);
  out += Diagnoses(r);
  out += Cleanup(r);
  out += Summary(r);
  return out;
}

}  // namespace quillmoor::check
