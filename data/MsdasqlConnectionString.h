// Provider=MSDASQL: the OLE DB provider for ODBC drivers, so that a user can
// name a data source of their odbc.ini (DSN=) or another installed driver
// (Driver={...}) with that driver's own keywords.
#pragma once

#include <vector>

#include "data/ConnectionString.h"
#include "data/OleDbPairs.h"

namespace quillmoor::data {

bool IsMsdasqlProvider(const QString& provider);

// The pairs other than Provider become the ODBC connection string, each value
// braced. The OLE DB keys Data Source, User ID, Password and Initial Catalog
// become DSN, UID, PWD and DATABASE; Connect Timeout is the login timeout.
// Throws DataError for a string that names neither DSN, Driver nor FileDSN,
// for SaveFile (it would write the password to a file) and for a key or
// value that cannot be passed on safely.
OdbcLogin TranslateMsdasqlPairs(const std::vector<ConnectionStringPair>& pairs);

}  // namespace quillmoor::data
