// Learning, when a delete first needs it, which table the rows of a result
// set come from and which of its columns hold that table's primary key.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "data/DeleteStatement.h"
#include "data/OdbcParameters.h"

namespace quillmoor::data {

class OdbcConnection;

// Has the server describe commandText again without running it (SET FMTONLY
// ON) and with browse information (SET NO_BROWSETABLE ON), then asks the
// catalog for the base table's key (SQLPrimaryKeys). Opening a result set
// asks for neither, so that reading rows costs one round trip; a delete pays
// these three once. values are the parameters the text was opened with.
// None when the rows have no one base table, the table no key, a key column
// is not among fields, or the server cannot describe the text. Both settings
// are switched off again before it returns; if that fails it throws, and the
// caller must not run anything else on the connection.
std::optional<RowAddress> LookUpRowAddress(OdbcConnection& connection, const QString& commandText,
                                           std::vector<ParameterValue> values, const std::vector<FieldDef>& fields);

}  // namespace quillmoor::data
