// Writing keyword=value pairs into an ODBC connection string so that no
// value can end early and add a keyword of its own.
#pragma once

#include <QString>

namespace quillmoor::data {

// Appends "keyword={value};". A '}' inside the value is doubled, which is how
// the driver manager reads a brace inside a braced value. A '}' right before
// a ';' is refused (naming userKey): the FreeTDS driver ends a braced value at
// the first "};" whatever comes before it, so the doubling cannot protect it.
void AppendOdbcPair(QString& out, const QString& keyword, const QString& value, const QString& userKey);

// Throws DataError unless key can stand as an ODBC keyword as typed: not
// empty and none of the characters the driver manager reserves ([]{}(),;?*=!@).
void CheckOdbcKeyword(const QString& key);

}  // namespace quillmoor::data
