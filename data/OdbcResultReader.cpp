#include "data/OdbcResultReader.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "data/DataError.h"
#include "data/FieldTypes.h"
#include "data/OdbcDiagnostics.h"
#include "data/OdbcStatement.h"

namespace quillmoor::data {
namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr SQLULEN kMaxBlockRows = 1024;

// A column's row of the type table, as this result's column is bound.
struct ColumnPlan {
  const FieldType* type;
  ColumnDescription described;
  ColumnBinding binding;
};

SQLLEN ColumnNumber(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLLEN value = 0;
  if (!Succeeded(SQLColAttributeW(statement, column, field, nullptr, 0, nullptr, &value))) return 0;
  return value;
}

QString DescribedName(const OdbcStatement& statement, SQLUSMALLINT column, SQLSMALLINT& type, SQLULEN& size,
                      SQLSMALLINT& digits) {
  const SQLHSTMT h = statement.Handle();
  SQLWCHAR name[256];
  SQLSMALLINT nameLength = 0, nullable = 0;
  statement.Check(SQLDescribeColW(h, column, name, 256, &nameLength, &type, &size, &digits, &nullable));
  if (nameLength < 256) return QString(reinterpret_cast<const QChar*>(name), nameLength);
  QString longName(nameLength, Qt::Uninitialized);
  statement.Check(SQLDescribeColW(h, column, Wide(longName), static_cast<SQLSMALLINT>(nameLength + 1), &nameLength,
                                  &type, &size, &digits, &nullable));
  return longName;
}

class Fetcher {
 public:
  Fetcher(OdbcStatement& statement, const QString& ownerName, ResultSet& result, std::vector<ColumnPlan> plans)
      : statement_(statement), owner_(ownerName), result_(result), plans_(std::move(plans)) {}

  void FetchAll() {
    const bool bounded = std::all_of(plans_.begin(), plans_.end(),
                                     [](const ColumnPlan& p) { return p.binding.elementBytes != kUnbounded; });
    if (bounded) FetchBlocks();
    else FetchRowByRow();
  }

 private:
  [[noreturn]] void TooLong(int column) const {
    throw DataError(QStringLiteral("%1: The value of field '%2' is longer than its column's size")
                        .arg(owner_, result_.fields[column].name));
  }

  // A bound value, whose indicator says how long it is (or NULL).
  void AppendBound(int column, const unsigned char* element, SQLLEN indicator) {
    if (indicator == SQL_NULL_DATA) return result_.rows.AppendNull(column);
    const ColumnPlan& plan = plans_[column];
    std::size_t bytes = plan.binding.elementBytes;
    if (plan.binding.sized) {
      if (indicator < 0 || static_cast<std::size_t>(indicator) + plan.binding.terminatorBytes > bytes) TooLong(column);
      bytes = static_cast<std::size_t>(indicator);
    }
    plan.type->keep(result_.rows, column, element, bytes, plan.described);
  }

  // Column-wise arrays of a block of rows, filled by one SQLFetch each.
  void FetchBlocks() {
    const SQLHSTMT h = statement_.Handle();
    std::size_t rowBytes = 0;
    for (const auto& plan : plans_) rowBytes += plan.binding.elementBytes + sizeof(SQLLEN);
    const SQLULEN blockRows = std::clamp<SQLULEN>(kBlockBytes / std::max<std::size_t>(rowBytes, 1), 1, kMaxBlockRows);
    std::vector<std::vector<unsigned char>> buffers(plans_.size());
    std::vector<std::vector<SQLLEN>> indicators(plans_.size(), std::vector<SQLLEN>(blockRows));
    std::vector<SQLUSMALLINT> statuses(blockRows);
    SQLULEN fetched = 0;
    statement_.Check(SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    statement_.Check(SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0));
    statement_.Check(SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    statement_.Check(SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0));
    for (std::size_t c = 0; c < plans_.size(); ++c) {
      const ColumnBinding& binding = plans_[c].binding;
      buffers[c].resize(binding.elementBytes * blockRows);
      statement_.Check(SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), static_cast<SQLSMALLINT>(binding.cType),
                                  buffers[c].data(), static_cast<SQLLEN>(binding.elementBytes), indicators[c].data()));
    }
    for (;;) {
      const SQLRETURN rc = SQLFetch(h);
      if (rc == SQL_NO_DATA) break;
      statement_.Check(rc);
      for (SQLULEN r = 0; r < fetched; ++r) {
        if (statuses[r] == SQL_ROW_ERROR) statement_.Check(SQL_ERROR);
        for (std::size_t c = 0; c < plans_.size(); ++c)
          AppendBound(static_cast<int>(c), buffers[c].data() + r * plans_[c].binding.elementBytes, indicators[c][r]);
        result_.rows.EndRow();
      }
    }
    // The arrays die with this function: the statement must not keep pointing at them.
    SQLFreeStmt(h, SQL_UNBIND);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  }

  // A value of any length, read in pieces with SQLGetData in the column's C
  // type; each piece of a text but the last ends in a terminator.
  void AppendLong(int column) {
    const SQLHSTMT h = statement_.Handle();
    const ColumnPlan& plan = plans_[column];
    constexpr std::size_t kPieceBytes = 8192;
    const std::size_t pieceRoom = kPieceBytes - plan.binding.terminatorBytes;
    scratch_.clear();
    for (;;) {
      const std::size_t start = scratch_.size();
      scratch_.resize(start + kPieceBytes);
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(h, static_cast<SQLUSMALLINT>(column + 1),
                                      static_cast<SQLSMALLINT>(plan.binding.cType), scratch_.data() + start,
                                      static_cast<SQLLEN>(kPieceBytes), &indicator);
      if (rc == SQL_NO_DATA) {
        scratch_.resize(start);
        break;
      }
      statement_.Check(rc);
      if (indicator == SQL_NULL_DATA) return result_.rows.AppendNull(column);
      // A cut piece fills its room; a whole one, even with a warning, is as
      // long as its indicator says.
      const std::size_t got =
          indicator == SQL_NO_TOTAL ? pieceRoom : std::min(static_cast<std::size_t>(indicator), pieceRoom);
      scratch_.resize(start + got);
      if (rc == SQL_SUCCESS) break;
    }
    plan.type->keep(result_.rows, column, scratch_.data(), scratch_.size(), plan.described);
  }

  void FetchRowByRow() {
    const SQLHSTMT h = statement_.Handle();
    std::size_t largest = 0;
    for (const auto& plan : plans_) largest = std::max(largest, plan.binding.elementBytes);
    std::vector<unsigned char> element(largest);
    for (;;) {
      const SQLRETURN rc = SQLFetch(h);
      if (rc == SQL_NO_DATA) break;
      statement_.Check(rc);
      for (std::size_t c = 0; c < plans_.size(); ++c) {
        const ColumnBinding& binding = plans_[c].binding;
        if (binding.elementBytes == kUnbounded) {
          AppendLong(static_cast<int>(c));
          continue;
        }
        SQLLEN indicator = 0;
        statement_.Check(SQLGetData(h, static_cast<SQLUSMALLINT>(c + 1), static_cast<SQLSMALLINT>(binding.cType),
                                    element.data(), static_cast<SQLLEN>(binding.elementBytes), &indicator));
        AppendBound(static_cast<int>(c), element.data(), indicator);
      }
      result_.rows.EndRow();
    }
  }

  OdbcStatement& statement_;
  const QString& owner_;
  ResultSet& result_;
  std::vector<ColumnPlan> plans_;
  std::vector<unsigned char> scratch_;
};

}  // namespace

ResultSet ReadResultSet(OdbcStatement& statement, const QString& ownerName) {
  const SQLHSTMT h = statement.Handle();
  const int count = statement.ResultColumnCount();
  ResultSet result;
  std::vector<ColumnPlan> plans;
  std::vector<StoredType> stored;
  for (int c = 1; c <= count; ++c) {
    const auto column = static_cast<SQLUSMALLINT>(c);
    SQLSMALLINT sqlType = 0, digits = 0;
    SQLULEN size = 0;
    QString name = DescribedName(statement, column, sqlType, size, digits);
    const FieldType& type = FieldTypeFor(sqlType);
    const bool identity = type.kind == FieldKind::Integer &&
                          ColumnNumber(h, column, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
    result.fields.push_back({std::move(name), identity ? FieldKind::AutoIncrement : type.kind, identity, &type});
    const ColumnDescription described{sqlType, static_cast<std::size_t>(size), digits};
    plans.push_back({&type, described, type.bind(described)});
    stored.push_back(type.stored);
  }
  result.rows = RowStore(std::move(stored));
  Fetcher(statement, ownerName, result, std::move(plans)).FetchAll();
  return result;
}

}  // namespace quillmoor::data
