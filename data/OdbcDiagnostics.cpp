#include "data/OdbcDiagnostics.h"

#include <optional>

#include "data/DataError.h"
#include "data/ErrorText.h"

namespace quillmoor::data {
namespace {

struct Record {
  QString state;
  QString text;
};

std::optional<Record> ReadRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native, nullptr, 0, &length);
  if (!Succeeded(rc)) return std::nullopt;
  QString text(length, Qt::Uninitialized);
  if (length > 0) {
    rc = SQLGetDiagRecW(handleType, handle, number, state, &native, Wide(text), static_cast<SQLSMALLINT>(length + 1),
                        &length);
    if (!Succeeded(rc)) return std::nullopt;
    text.truncate(length);
  }
  return Record{QString(reinterpret_cast<const QChar*>(state), 5), text};
}

}  // namespace

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

QString DiagnosticMessage(SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret) {
  std::optional<Record> first;
  for (SQLSMALLINT number = 1;; ++number) {
    std::optional<Record> record = ReadRecord(handleType, handle, number);
    if (!record) break;
    if (!record->state.startsWith(u"01")) {
      first = std::move(record);
      break;
    }
    if (!first) first = std::move(record);
  }
  if (!first) return u"The ODBC driver reported a failure without a description"_qs;
  const QString text = CleanDiagnosticText(first->text, secret);
  return text.isEmpty() ? QStringLiteral("ODBC error %1").arg(first->state) : text;
}

void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret) {
  if (Succeeded(rc) || rc == SQL_NO_DATA) return;
  if (rc == SQL_INVALID_HANDLE) throw DataError(u"The ODBC driver was given an invalid handle"_qs);
  throw DataError(DiagnosticMessage(handleType, handle, secret));
}

}  // namespace quillmoor::data
