// The primary key of a table, as the server's catalog reports it.
#pragma once

#include <QStringList>

#include "data/DeleteStatement.h"

namespace quillmoor::data {

class OdbcConnection;

// Key column names in key order (SQLPrimaryKeysW); empty when the table has
// no primary key or the server cannot say.
QStringList PrimaryKeyColumns(OdbcConnection& connection, const BaseTable& table);

}  // namespace quillmoor::data
