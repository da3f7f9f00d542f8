#include "check/JsonReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace quillmoor::check {

QString Utf16Hex(const QString& text) {
  QStringList units;
  for (QChar c : text) units << QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
  return units.join(u' ');
}

namespace {

QJsonValue OptionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

// JSON text cannot hold a lone surrogate: each becomes U+FFFD here, and the
// utf16 member beside it keeps the exact units.
QString JsonSafe(const QString& text) { return QString::fromUtf8(text.toUtf8()); }

QJsonObject StackObject(const Stack& s) {
  return {
      {u"driverName"_qs, s.driver.driverName},
      {u"driverVersion"_qs, s.driver.driverVersion},
      {u"tdsVersion"_qs, OptionalText(s.driver.tdsVersion)},
      {u"serverName"_qs, s.driver.serverName},
      {u"serverVersion"_qs, s.driver.serverVersion},
      {u"versionText"_qs, s.versionText},
      {u"collation"_qs, OptionalText(s.collation)},
      {u"collationMessage"_qs, s.collationMessage},
      {u"localeEncoding"_qs, s.localeEncoding},
  };
}

QJsonObject VerdictObject(const QString& sent, const Verdict& v) {
  QJsonObject o{{u"verdict"_qs, OutcomeName(v.outcome)},
                {u"survived"_qs, Survived(sent, v)},
                {u"description"_qs, JsonSafe(Describe(v))}};
  switch (v.outcome) {
    case Outcome::Refused: o[u"message"_qs] = JsonSafe(v.message); break;
    case Outcome::Truncated: o[u"keptUnits"_qs] = v.keptUnits; break;
    case Outcome::Changed:
      o[u"unit"_qs] = v.unit;
      o[u"sent"_qs] = v.sentUnit ? QJsonValue(UnitName(*v.sentUnit)) : QJsonValue();
      o[u"got"_qs] = v.gotUnit ? QJsonValue(UnitName(*v.gotUnit)) : QJsonValue();
      break;
    default: break;
  }
  if (v.outcome == Outcome::Truncated || v.outcome == Outcome::Changed)
    o[u"gotUtf16"_qs] = v.got ? QJsonValue(Utf16Hex(*v.got)) : QJsonValue();
  return o;
}

QJsonArray TextsArray(const CheckResult& r) {
  QJsonArray texts;
  for (std::size_t i = 0; i < r.texts.size(); ++i) {
    const TextResult& t = r.texts[i];
    QJsonObject results;
    for (std::size_t p = 0; p < r.paths.size(); ++p) results[PathName(r.paths[p])] = VerdictObject(t.text.text, t.verdicts[p]);
    texts.append(QJsonObject{{u"index"_qs, static_cast<int>(i + 1)},
                             {u"group"_qs, t.text.group},
                             {u"name"_qs, JsonSafe(t.text.name)},
                             {u"text"_qs, JsonSafe(t.text.text)},
                             {u"utf16"_qs, Utf16Hex(t.text.text)},
                             {u"results"_qs, results}});
  }
  return texts;
}

QJsonArray DiagnosesArray(const CheckResult& r) {
  QJsonArray list;
  for (const Diagnosis& d : r.diagnoses)
    list.append(QJsonObject{{u"path"_qs, PathName(d.path)},
                            {u"pattern"_qs, d.pattern},
                            {u"setting"_qs, d.setting},
                            {u"texts"_qs, d.texts},
                            {u"message"_qs, d.message}});
  return list;
}

QJsonArray CleanupArray(const CheckResult& r) {
  QJsonArray list;
  for (const Leftover& l : r.cleanup)
    list.append(QJsonObject{{u"kind"_qs, l.kind}, {u"name"_qs, l.name}, {u"removed"_qs, l.removed}, {u"how"_qs, JsonSafe(l.how)}});
  return list;
}

}  // namespace

QByteArray JsonReport(const CheckResult& r, int exitCode) {
  QJsonArray paths, tables;
  for (Path p : r.paths) paths.append(PathName(p));
  for (const QString& t : r.tables) tables.append(t);
  const QJsonObject document{
      {u"tool"_qs, u"quillmoor-check"_qs},
      {u"target"_qs, QJsonObject{{u"embedded"_qs, r.embedded},
                                 {u"description"_qs, r.target},
                                 {u"database"_qs, r.database},
                                 {u"createdDatabase"_qs, r.createdDatabase},
                                 {u"tables"_qs, tables}}},
      {u"stack"_qs, StackObject(r.stack)},
      {u"paths"_qs, paths},
      {u"columnLength"_qs, kColumnLength},
      {u"texts"_qs, TextsArray(r)},
      {u"diagnoses"_qs, DiagnosesArray(r)},
      {u"cleanup"_qs, CleanupArray(r)},
      {u"summary"_qs, QJsonObject{{u"checks"_qs, r.Checks()},
                                  {u"exact"_qs, r.ExactChecks()},
                                  {u"survived"_qs, r.SurvivedChecks()},
                                  {u"allSurvived"_qs, r.AllSurvived()},
                                  {u"exitCode"_qs, exitCode}}},
  };
  return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

}  // namespace quillmoor::check
