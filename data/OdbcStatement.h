// One ODBC statement handle on the live connection, freed with the object.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>

namespace quillmoor::data {

class OdbcConnection;

class OdbcStatement {
 public:
  // 30 seconds per command.
  explicit OdbcStatement(OdbcConnection& connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  SQLHSTMT Handle() const { return statement_; }
  // Throws DataError from this statement's diagnostics when rc is a failure.
  void Check(SQLRETURN rc) const;

  // Sends the text as one batch; throws on the first result's error.
  void ExecDirect(const QString& text);
  // Moves to the next result; false when the batch has no more.
  bool MoreResults();
  int ResultColumnCount() const;
  long long AffectedRows() const;

 private:
  OdbcConnection& connection_;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
};

}  // namespace quillmoor::data
