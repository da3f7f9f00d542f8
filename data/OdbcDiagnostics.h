// Reading the driver's diagnostic records into a DataError.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>

#include "data/DataError.h"

namespace quillmoor::data {

// An error with the text of the server's first error message, else of the
// most specific error record (class 01 records are warnings), cleaned for the
// error box, with secret masked.
DataError DiagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret);

// Throws DiagnosticError when rc reports a failure.
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const QString& secret);

bool Succeeded(SQLRETURN rc);

// UTF-16 QString data and SQLWCHAR are the same 16-bit units. ODBC declares
// input strings non-const, but the driver manager and the driver only read
// them (they copy a statement's text before sending it), so any QString,
// shared or not, can be passed as it is. A buffer the driver fills must be
// a string of its own, such as a fresh QString(n, Qt::Uninitialized).
static_assert(sizeof(SQLWCHAR) == sizeof(QChar));
inline SQLWCHAR* Wide(const QString& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<QChar*>(text.constData()));
}

}  // namespace quillmoor::data
