#include "data/OdbcResultReader.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "data/DataError.h"
#include "data/OdbcDiagnostics.h"
#include "data/OdbcStatement.h"

namespace quillmoor::data {
namespace {

constexpr std::size_t kUnbounded = 0;
constexpr std::size_t kLargestBoundCharacters = 8000;
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr SQLULEN kMaxBlockRows = 1024;

struct ColumnPlan {
  StoredType stored = StoredType::Text;
  SQLSMALLINT cType = SQL_C_WCHAR;
  std::size_t elementBytes = kUnbounded;  // bound buffer per row, or kUnbounded
};

SQLLEN ColumnNumber(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLLEN value = 0;
  if (!Succeeded(SQLColAttributeW(statement, column, field, nullptr, 0, nullptr, &value))) return 0;
  return value;
}

FieldKind KindOf(SQLSMALLINT type, bool autoIncrement) {
  switch (type) {
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT: case SQL_BIGINT:
      return autoIncrement ? FieldKind::AutoIncrement : FieldKind::Integer;
    case SQL_BIT: return FieldKind::Boolean;
    case SQL_TYPE_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TIMESTAMP: case SQL_DATE: return FieldKind::DateTime;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return FieldKind::WideString;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return FieldKind::String;
    default: return FieldKind::Other;
  }
}

// Characters of wide text that hold any value of a column, or kUnbounded.
std::size_t TextCapacity(SQLSMALLINT type, SQLULEN size) {
  switch (type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
      return size > 0 && size <= kLargestBoundCharacters ? size : kUnbounded;
    case SQL_BINARY: case SQL_VARBINARY:
      return size > 0 && size <= kLargestBoundCharacters / 2 ? 2 * size : kUnbounded;
    case SQL_DECIMAL: case SQL_NUMERIC: return size + 2;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return 32;
    case SQL_GUID: return 36;
    default: return kUnbounded;
  }
}

ColumnPlan PlanFor(FieldKind kind, SQLSMALLINT type, SQLULEN size) {
  switch (kind) {
    case FieldKind::AutoIncrement: case FieldKind::Integer:
      return {StoredType::Integer, SQL_C_SBIGINT, sizeof(int64_t)};
    case FieldKind::Boolean: return {StoredType::Boolean, SQL_C_SBIGINT, sizeof(int64_t)};
    case FieldKind::DateTime: return {StoredType::DateTime, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    default: {
      const std::size_t characters = TextCapacity(type, size);
      if (characters == kUnbounded) return {StoredType::Text, SQL_C_WCHAR, kUnbounded};
      // A sized wide column's value arrives as UTF-16 already; fetched as
      // binary it is copied as it stands instead of converted code unit by
      // code unit into the same UTF-16.
      const SQLSMALLINT cType = kind == FieldKind::WideString ? SQL_C_BINARY : SQL_C_WCHAR;
      return {StoredType::Text, cType, (characters + 1) * sizeof(SQLWCHAR)};
    }
  }
}

Timestamp FromOdbc(const SQL_TIMESTAMP_STRUCT& t) {
  return {static_cast<int16_t>(t.year), static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.day),
          static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.minute), static_cast<uint8_t>(t.second),
          static_cast<uint32_t>(t.fraction)};
}

QString DescribedName(const OdbcStatement& statement, SQLUSMALLINT column, SQLSMALLINT& type, SQLULEN& size) {
  const SQLHSTMT h = statement.Handle();
  SQLWCHAR name[256];
  SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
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
    const bool bounded = std::all_of(plans_.begin(), plans_.end(), [](const ColumnPlan& p) { return p.elementBytes != kUnbounded; });
    if (bounded) FetchBlocks();
    else FetchRowByRow();
  }

 private:
  [[noreturn]] void TooLong(int column) const {
    throw DataError(QStringLiteral("%1: The value of field '%2' is longer than its column's size")
                        .arg(owner_, result_.fields[column].name));
  }

  void AppendBound(int column, const unsigned char* element, SQLLEN indicator) {
    RowStore& rows = result_.rows;
    if (indicator == SQL_NULL_DATA) return rows.AppendNull(column);
    const ColumnPlan& plan = plans_[column];
    switch (plan.stored) {
      case StoredType::Integer: case StoredType::Boolean:
        return rows.AppendInteger(column, *reinterpret_cast<const int64_t*>(element));
      case StoredType::DateTime:
        return rows.AppendTimestamp(column, FromOdbc(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(element)));
      case StoredType::Text:
        if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) >= plan.elementBytes) TooLong(column);
        return rows.AppendText(column, reinterpret_cast<const char16_t*>(element), indicator / sizeof(SQLWCHAR));
    }
  }

  // Column-wise arrays of a block of rows, filled by one SQLFetch each.
  void FetchBlocks() {
    const SQLHSTMT h = statement_.Handle();
    std::size_t rowBytes = 0;
    for (const auto& plan : plans_) rowBytes += plan.elementBytes + sizeof(SQLLEN);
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
      buffers[c].resize(plans_[c].elementBytes * blockRows);
      statement_.Check(SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), plans_[c].cType, buffers[c].data(),
                                  static_cast<SQLLEN>(plans_[c].elementBytes), indicators[c].data()));
    }
    for (;;) {
      const SQLRETURN rc = SQLFetch(h);
      if (rc == SQL_NO_DATA) break;
      statement_.Check(rc);
      for (SQLULEN r = 0; r < fetched; ++r) {
        if (statuses[r] == SQL_ROW_ERROR) statement_.Check(SQL_ERROR);
        for (std::size_t c = 0; c < plans_.size(); ++c)
          AppendBound(static_cast<int>(c), buffers[c].data() + r * plans_[c].elementBytes, indicators[c][r]);
        result_.rows.EndRow();
      }
    }
    // The arrays die with this function: the statement must not keep pointing at them.
    SQLFreeStmt(h, SQL_UNBIND);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  }

  // Text of any length, read in pieces with SQLGetData.
  void AppendLongText(int column) {
    const SQLHSTMT h = statement_.Handle();
    scratch_.clear();
    SQLWCHAR piece[4096];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(h, static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR, piece, sizeof piece, &indicator);
      if (rc == SQL_NO_DATA) break;
      statement_.Check(rc);
      if (indicator == SQL_NULL_DATA) return result_.rows.AppendNull(column);
      const std::size_t room = sizeof piece / sizeof(SQLWCHAR) - 1;
      const std::size_t units = indicator == SQL_NO_TOTAL ? room : std::min<std::size_t>(indicator / sizeof(SQLWCHAR), room);
      scratch_.append(reinterpret_cast<const char16_t*>(piece), units);
      if (rc == SQL_SUCCESS) break;
    }
    result_.rows.AppendText(column, scratch_.data(), scratch_.size());
  }

  void FetchRowByRow() {
    const SQLHSTMT h = statement_.Handle();
    unsigned char element[sizeof(SQL_TIMESTAMP_STRUCT) + sizeof(int64_t)];
    for (;;) {
      const SQLRETURN rc = SQLFetch(h);
      if (rc == SQL_NO_DATA) break;
      statement_.Check(rc);
      for (std::size_t c = 0; c < plans_.size(); ++c) {
        const ColumnPlan& plan = plans_[c];
        if (plan.stored == StoredType::Text) {
          AppendLongText(static_cast<int>(c));
          continue;
        }
        SQLLEN indicator = 0;
        statement_.Check(SQLGetData(h, static_cast<SQLUSMALLINT>(c + 1), plan.cType, element, sizeof element, &indicator));
        AppendBound(static_cast<int>(c), element, indicator);
      }
      result_.rows.EndRow();
    }
  }

  OdbcStatement& statement_;
  const QString& owner_;
  ResultSet& result_;
  std::vector<ColumnPlan> plans_;
  std::u16string scratch_;
};

}  // namespace

ResultSet ReadResultSet(OdbcStatement& statement, const QString& ownerName) {
  const SQLHSTMT h = statement.Handle();
  const int count = statement.ResultColumnCount();
  ResultSet result;
  std::vector<ColumnPlan> plans;
  for (int c = 1; c <= count; ++c) {
    const auto column = static_cast<SQLUSMALLINT>(c);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    QString name = DescribedName(statement, column, type, size);
    const bool autoIncrement = ColumnNumber(h, column, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
    const FieldKind kind = KindOf(type, autoIncrement);
    result.fields.push_back({std::move(name), kind, kind == FieldKind::AutoIncrement});
    plans.push_back(PlanFor(kind, type, size));
  }
  std::vector<StoredType> types(plans.size());
  std::ranges::transform(plans, types.begin(), &ColumnPlan::stored);
  result.rows = RowStore(std::move(types));
  Fetcher(statement, ownerName, result, std::move(plans)).FetchAll();
  return result;
}

}  // namespace quillmoor::data
