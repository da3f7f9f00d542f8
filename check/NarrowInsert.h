// The insert as many Linux programs send it: the narrow (ANSI) ODBC calls,
// the statement and the texts in the locale's encoding, which the driver
// converts with its own client character set. Deliberately not the window's
// path: the window's wide calls do not depend on that setting.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QString>

#include "data/ConnectionString.h"
#include "data/OdbcConnection.h"

namespace quillmoor::check {

class NarrowConnection {
 public:
  // SQLDriverConnect (ANSI) with the login's connection string in the
  // locale's encoding; throws data::DataError (the password masked).
  explicit NarrowConnection(const data::OdbcLogin& login);

  // Runs the batch (markers already '?') with two text parameters, sent as
  // SQL_C_CHAR bytes for SQL_WVARCHAR columns, and a timestamp of now as the
  // third; every result is read so that a later statement's error surfaces.
  // Throws data::DataError.
  void Insert(const QByteArray& batch, const QByteArray& first, const QByteArray& second);

 private:
  data::OdbcConnection connection_;
};

}  // namespace quillmoor::check
