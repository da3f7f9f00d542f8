#include "check/Verdict.h"

namespace quillmoor::check {

bool HasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (text[i].isSurrogate()) return true;
  }
  return false;
}

bool RefusalIsSound(const QString& text) { return text.size() > kColumnLength || HasLoneSurrogate(text); }

bool Survived(const QString& sent, const Verdict& v) {
  return v.outcome == Outcome::Exact || (v.outcome == Outcome::Refused && RefusalIsSound(sent));
}

Verdict Judge(const QString& sent, const std::optional<QString>& got) {
  Verdict v;
  v.got = got;
  if (!got) {
    v.outcome = Outcome::Changed;
    v.unit = 1;
    if (!sent.isEmpty()) v.sentUnit = sent[0].unicode();
    return v;
  }
  if (*got == sent) return v;
  if (got->size() < sent.size() && sent.startsWith(*got)) {
    v.outcome = Outcome::Truncated;
    v.keptUnits = static_cast<int>(got->size());
    return v;
  }
  qsizetype i = 0;
  while (i < sent.size() && i < got->size() && sent[i] == (*got)[i]) ++i;
  v.outcome = Outcome::Changed;
  v.unit = static_cast<int>(i + 1);
  if (i < sent.size()) v.sentUnit = sent[i].unicode();
  if (i < got->size()) v.gotUnit = (*got)[i].unicode();
  return v;
}

Verdict RefusedVerdict(const QString& message) {
  Verdict v;
  v.outcome = Outcome::Refused;
  v.message = message;
  return v;
}

Verdict MissingVerdict() {
  Verdict v;
  v.outcome = Outcome::Missing;
  return v;
}

QString OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Exact: return u"exact"_qs;
    case Outcome::Refused: return u"refused"_qs;
    case Outcome::Truncated: return u"truncated"_qs;
    case Outcome::Changed: return u"changed"_qs;
    case Outcome::Missing: return u"missing"_qs;
  }
  return {};
}

QString UnitName(char16_t unit) { return QStringLiteral("U+%1").arg(unit, 4, 16, QChar(u'0')).toUpper(); }

namespace {

QString SentSide(const Verdict& v) { return v.sentUnit ? u"sent "_qs + UnitName(*v.sentUnit) : u"sent no more"_qs; }

QString GotSide(const Verdict& v) {
  if (!v.got) return u"got NULL"_qs;
  return v.gotUnit ? u"got "_qs + UnitName(*v.gotUnit) : u"got no more"_qs;
}

}  // namespace

QString Describe(const Verdict& v) {
  switch (v.outcome) {
    case Outcome::Exact: return u"exact"_qs;
    case Outcome::Refused: return u"refused: "_qs + v.message;
    case Outcome::Truncated: return QStringLiteral("truncated at unit %1: %2 units kept").arg(v.keptUnits + 1).arg(v.keptUnits);
    case Outcome::Changed: return QStringLiteral("changed at unit %1: %2, %3").arg(v.unit).arg(SentSide(v), GotSide(v));
    case Outcome::Missing: return u"missing: the insert succeeded but no row came back"_qs;
  }
  return {};
}

QString CellText(const QString& sent, const Verdict& v) {
  switch (v.outcome) {
    case Outcome::Exact: return u"exact"_qs;
    case Outcome::Refused: return RefusalIsSound(sent) ? u"refused ok"_qs : u"refused"_qs;
    case Outcome::Truncated: return QStringLiteral("cut@%1").arg(v.keptUnits + 1);
    case Outcome::Changed: return QStringLiteral("changed@%1").arg(v.unit);
    case Outcome::Missing: return u"missing"_qs;
  }
  return {};
}

}  // namespace quillmoor::check
