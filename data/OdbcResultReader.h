// Reading the current result of a statement into a client-side row store.
#pragma once

#include <QString>
#include <vector>

#include "data/Query.h"
#include "data/RowStore.h"

namespace quillmoor::data {

class OdbcStatement;

struct ResultSet {
  std::vector<FieldDef> fields;
  RowStore rows;
};

// Describes the columns of the current result and fetches all its rows in
// the server's order: a block of rows per fetch into bound arrays when every
// column has a bounded size, else row by row. ownerName prefixes the layer's
// own errors.
ResultSet ReadResultSet(OdbcStatement& statement, const QString& ownerName);

}  // namespace quillmoor::data
