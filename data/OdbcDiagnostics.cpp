#include "data/OdbcDiagnostics.h"

#include <optional>
#include <vector>

#include "data/DataError.h"
#include "data/ErrorText.h"

namespace quillmoor::data {

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

namespace {

struct Record {
  QString state;
  SQLINTEGER native = 0;
  QString text;
};

std::optional<Record> ReadRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native, nullptr, 0, &length);
  if (!Succeeded(rc)) return std::nullopt;
  QString text(length + 1, Qt::Uninitialized);
  if (length > 0) {
    rc = SQLGetDiagRecW(handleType, handle, number, state, &native, Wide(text), static_cast<SQLSMALLINT>(length + 1),
                        &length);
    if (!Succeeded(rc)) return std::nullopt;
  }
  text.truncate(length);
  // unixODBC counts the bytes of a message that a driver gave in UTF-8 to
  // the narrow calls as characters when it hands it to the wide ones, and
  // pads the rest with NULs, which are no part of the text.
  if (const qsizetype end = text.indexOf(QChar(u'\0')); end >= 0) text.truncate(end);
  return Record{QString(reinterpret_cast<const QChar*>(state), 5), native, text};
}

// The server's own message comes with its error number; the driver's
// records (such as "Unable to connect to data source") have none. The
// driver manager hands the driver's records back newest first, so the
// server's first message, the one that says what went wrong (a failed login
// reports "Cannot open database ..." before "Login failed ..."), is the last
// numbered one.
// Without a server message, a record with a specific SQLSTATE (08S01,
// communication link failure, when the server went away) says more than the
// driver's general HY000 ("Unknown error") that often comes with it.
const Record* ChooseRecord(const std::vector<Record>& records) {
  const Record* server = nullptr;
  const Record* specific = nullptr;
  const Record* firstError = nullptr;
  for (const auto& record : records) {
    if (record.state.startsWith(u"01")) continue;
    if (record.native != 0) server = &record;
    if (!specific && record.state != u"HY000") specific = &record;
    if (!firstError) firstError = &record;
  }
  if (server) return server;
  if (specific) return specific;
  if (firstError) return firstError;
  return records.empty() ? nullptr : &records.front();
}

}  // namespace

DataError DiagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret) {
  std::vector<Record> records;
  for (SQLSMALLINT number = 1;; ++number) {
    std::optional<Record> record = ReadRecord(handleType, handle, number);
    if (!record) break;
    records.push_back(std::move(*record));
  }
  const Record* chosen = ChooseRecord(records);
  if (!chosen) return DataError(u"The ODBC driver reported a failure without a description"_qs);
  const QString text = CleanDiagnosticText(chosen->text, secret);
  return DataError(text.isEmpty() ? QStringLiteral("ODBC error %1").arg(chosen->state) : text, chosen->native != 0);
}

void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret) {
  if (Succeeded(rc) || rc == SQL_NO_DATA) return;
  if (rc == SQL_INVALID_HANDLE) throw DataError(u"The ODBC driver was given an invalid handle"_qs);
  throw DiagnosticError(handleType, handle, secret);
}

}  // namespace quillmoor::data
