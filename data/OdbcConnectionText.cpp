#include "data/OdbcConnectionText.h"

#include "data/DataError.h"

namespace quillmoor::data {

void AppendOdbcPair(QString& out, const QString& keyword, const QString& value, const QString& userKey) {
  if (value.contains(u"};"_qs))
    throw DataError(QStringLiteral("Connection string value of '%1' cannot contain '};'").arg(userKey));
  QString escaped = value;
  escaped.replace(u'}', u"}}"_qs);
  out += keyword + u"={"_qs + escaped + u"};"_qs;
}

void CheckOdbcKeyword(const QString& key) {
  static const QString kReserved = u"[]{}(),;?*=!@"_qs;
  bool valid = !key.isEmpty();
  for (const QChar c : key)
    if (kReserved.contains(c)) valid = false;
  if (!valid) throw DataError(QStringLiteral("Connection string key '%1' is not a valid ODBC keyword").arg(key));
}

}  // namespace quillmoor::data
