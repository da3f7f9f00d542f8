#include "check/NarrowInsert.h"

#include <QDateTime>

#include "check/LocaleText.h"
#include "data/OdbcStatement.h"

namespace quillmoor::check {

namespace {

SQLCHAR* Narrow(const QByteArray& bytes) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(bytes.constData())); }

SQL_TIMESTAMP_STRUCT Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {static_cast<SQLSMALLINT>(d.year()), static_cast<SQLUSMALLINT>(d.month()), static_cast<SQLUSMALLINT>(d.day()),
          static_cast<SQLUSMALLINT>(t.hour()), static_cast<SQLUSMALLINT>(t.minute()),
          static_cast<SQLUSMALLINT>(t.second()), static_cast<SQLUINTEGER>(t.msec()) * 1000000u};
}

}  // namespace

NarrowConnection::NarrowConnection(const data::OdbcLogin& login)
    : connection_(login, [text = ToLocaleEncoding(login.connectionString)](SQLHDBC handle) {
        SQLSMALLINT outLength = 0;
        return SQLDriverConnect(handle, nullptr, Narrow(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                                &outLength, SQL_DRIVER_NOPROMPT);
      }) {}

void NarrowConnection::Insert(const QByteArray& batch, const QByteArray& first, const QByteArray& second) {
  data::OdbcStatement statement(connection_);
  const SQLHSTMT h = statement.Handle();
  // The declared size in characters is the byte count: no conversion makes
  // more characters than bytes, so the driver never cuts a text to fit.
  SQLLEN firstLength = first.size(), secondLength = second.size();
  statement.Check(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR,
                                   std::max<SQLULEN>(1, first.size()), 0, Narrow(first), first.size(), &firstLength));
  statement.Check(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR,
                                   std::max<SQLULEN>(1, second.size()), 0, Narrow(second), second.size(),
                                   &secondLength));
  SQL_TIMESTAMP_STRUCT now = Now();
  SQLLEN nowLength = sizeof now;
  statement.Check(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now,
                                   sizeof now, &nowLength));
  statement.Check(SQLExecDirect(h, Narrow(batch), static_cast<SQLINTEGER>(batch.size())));
  while (statement.MoreResults()) {
  }
}

}  // namespace quillmoor::check
