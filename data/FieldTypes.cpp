#include "data/FieldTypes.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "data/FieldText.h"
#include "data/TextAppender.h"

namespace quillmoor::data {
namespace {

// SQL Server's TIME, as its drivers describe it (sqlncli.h's SQL_SS_TIME2).
constexpr int kSqlServerTime = -154;
// Texts and binary values of more than this many characters or bytes are
// read in pieces.
constexpr std::size_t kLargestBound = 8000;
// A decimal's digits with its sign, a leading zero and its point.
constexpr std::size_t kDecimalMarks = 3;

// ---- binding ----

template <int cType, std::size_t bytes>
ColumnBinding Fixed(const ColumnDescription&) {
  return {cType, bytes, 0, false};
}

bool Bounded(std::size_t size) { return size > 0 && size <= kLargestBound; }

// A sized wide column's value arrives as UTF-16 already: fetched as binary
// it is copied as it stands instead of converted code unit by code unit
// into the same UTF-16.
ColumnBinding WideText(const ColumnDescription& column) {
  if (!Bounded(column.size)) return {SQL_C_WCHAR, kUnbounded, sizeof(SQLWCHAR), true};
  return {SQL_C_BINARY, (column.size + 1) * sizeof(SQLWCHAR), sizeof(SQLWCHAR), true};
}

// Text in the column's code page, which the driver turns into UTF-16.
ColumnBinding NarrowText(const ColumnDescription& column) {
  if (!Bounded(column.size)) return {SQL_C_WCHAR, kUnbounded, sizeof(SQLWCHAR), true};
  return {SQL_C_WCHAR, (column.size + 1) * sizeof(SQLWCHAR), sizeof(SQLWCHAR), true};
}

ColumnBinding LongText(const ColumnDescription&) { return {SQL_C_WCHAR, kUnbounded, sizeof(SQLWCHAR), true}; }

// The driver's digits of an exact number, as ASCII.
ColumnBinding DecimalDigits(const ColumnDescription& column) {
  return {SQL_C_CHAR, column.size + kDecimalMarks + 1, 1, true};
}

ColumnBinding Bytes(const ColumnDescription& column) {
  return {SQL_C_BINARY, Bounded(column.size) ? column.size : kUnbounded, 0, true};
}

ColumnBinding LongBytes(const ColumnDescription&) { return {SQL_C_BINARY, kUnbounded, 0, true}; }

// ---- keeping a fetched value ----

void KeepInteger(RowStore& rows, int column, const unsigned char* value, std::size_t, const ColumnDescription&) {
  int64_t number;
  std::memcpy(&number, value, sizeof number);
  rows.AppendInteger(column, number);
}

void KeepTimestamp(RowStore& rows, int column, const unsigned char* value, std::size_t, const ColumnDescription&) {
  SQL_TIMESTAMP_STRUCT t;
  std::memcpy(&t, value, sizeof t);
  rows.AppendTimestamp(column, {static_cast<int16_t>(t.year), static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.day),
                                static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.minute),
                                static_cast<uint8_t>(t.second), static_cast<uint32_t>(t.fraction)});
}

void KeepUtf16(RowStore& rows, int column, const unsigned char* value, std::size_t bytes, const ColumnDescription&) {
  rows.AppendText(column, reinterpret_cast<const char16_t*>(value), bytes / sizeof(char16_t));
}

// The driver's digits with a zero before a leading point and every digit of
// the column's scale, as SQL Server's own tools show them: 0.50, -12.3400.
void KeepDecimal(RowStore& rows, int column, const unsigned char* value, std::size_t bytes,
                 const ColumnDescription& described) {
  constexpr std::size_t kRoom = 128;  // 38 digits, their marks and 38 of scale
  char16_t text[kRoom];
  std::size_t length = 0, i = 0, fraction = 0;
  bool point = false;
  const auto put = [&](char16_t c) {
    if (length < kRoom) text[length++] = c;
  };
  if (i < bytes && (value[i] == '-' || value[i] == '+')) {
    if (value[i] == '-') put(u'-');
    ++i;
  }
  if (i == bytes || value[i] == '.') put(u'0');
  for (; i < bytes; ++i) {
    if (value[i] == '.') point = true;
    else if (point) ++fraction;
    put(static_cast<char16_t>(value[i]));
  }
  if (described.digits > 0 && !point) put(u'.');
  for (; fraction < static_cast<std::size_t>(std::max(described.digits, 0)); ++fraction) put(u'0');
  rows.AppendText(column, text, length);
}

// The shortest digits that read back as the same number, with SQL Server's
// tools' capital E before an exponent: 0.1, 1E+20.
template <typename Real>
void KeepShortest(RowStore& rows, int column, const unsigned char* value, std::size_t, const ColumnDescription&) {
  Real number;
  std::memcpy(&number, value, sizeof number);
  char digits[32];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  char16_t text[32];
  std::size_t length = 0;
  for (const char* c = digits; c != end; ++c) text[length++] = *c == 'e' ? u'E' : static_cast<char16_t>(*c);
  rows.AppendText(column, text, length);
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Braced, in capitals: {6F9619FF-8B86-D011-B42D-00C04FC964FF}.
void KeepGuid(RowStore& rows, int column, const unsigned char* value, std::size_t, const ColumnDescription&) {
  SQLGUID guid;
  std::memcpy(&guid, value, sizeof guid);
  char16_t text[38];
  std::size_t length = 0;
  const auto hex = [&](uint64_t number, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text[length++] = kHexDigits[(number >> shift) & 0xF];
  };
  text[length++] = u'{';
  hex(guid.Data1, 8);
  text[length++] = u'-';
  hex(guid.Data2, 4);
  text[length++] = u'-';
  hex(guid.Data3, 4);
  text[length++] = u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text[length++] = u'-';
    hex(guid.Data4[i], 2);
  }
  text[length++] = u'}';
  rows.AppendText(column, text, length);
}

// 0x and two capital hex digits a byte, as SQL Server's tools show binary.
void KeepHex(RowStore& rows, int column, const unsigned char* value, std::size_t bytes, const ColumnDescription&) {
  std::u16string text(2 + 2 * bytes, u'0');
  text[1] = u'x';
  for (std::size_t i = 0; i < bytes; ++i) {
    text[2 + 2 * i] = kHexDigits[value[i] >> 4];
    text[3 + 2 * i] = kHexDigits[value[i] & 0xF];
  }
  rows.AppendText(column, text.data(), text.size());
}

// ---- a kept value's text ----

QStringView IntegerText(const FieldTextFormatter&, const RowStore& rows, int row, int column,
                        std::vector<char16_t>& scratch) {
  constexpr std::size_t kRoom = 20;  // "-9223372036854775808"
  if (scratch.size() < kRoom) scratch.resize(kRoom);
  const int64_t value = rows.Integer(row, column);
  // The magnitude in unsigned arithmetic, where the most negative value fits.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  TextWriter text(scratch.data());
  if (value < 0) text.Put(u'-');
  text.PutDigits(magnitude, 1);
  return QStringView(scratch.data(), text.Next() - scratch.data());
}

QStringView BooleanText(const FieldTextFormatter&, const RowStore& rows, int row, int column,
                        std::vector<char16_t>&) {
  return rows.Integer(row, column) != 0 ? u"True" : u"False";
}

QStringView DateTimeText(const FieldTextFormatter& formatter, const RowStore& rows, int row, int column,
                         std::vector<char16_t>& scratch) {
  return formatter.DateTimeView(rows.TimestampAt(row, column), scratch);
}

QStringView DateText(const FieldTextFormatter& formatter, const RowStore& rows, int row, int column,
                     std::vector<char16_t>& scratch) {
  return CopiedInto(formatter.DateText(rows.TimestampAt(row, column)), scratch);
}

QStringView TimeText(const FieldTextFormatter& formatter, const RowStore& rows, int row, int column,
                     std::vector<char16_t>& scratch) {
  return CopiedInto(formatter.TimeText(rows.TimestampAt(row, column)), scratch);
}

using K = FieldKind;
using S = StoredType;
constexpr std::size_t kInt = sizeof(int64_t);
constexpr std::size_t kStamp = sizeof(SQL_TIMESTAMP_STRUCT);

// Integers of every width come as 64-bit integers, date-times as the
// driver's timestamp; numbers that are not integers, GUIDs and binary values
// are kept as the text they show.
const FieldType kFieldTypes[] = {
    {SQL_INTEGER, "INTEGER", K::Integer, S::Integer, Fixed<SQL_C_SBIGINT, kInt>, KeepInteger, IntegerText, true, 10},
    {SQL_SMALLINT, "SMALLINT", K::Integer, S::Integer, Fixed<SQL_C_SBIGINT, kInt>, KeepInteger, IntegerText, true, 10},
    {SQL_TINYINT, "TINYINT", K::Integer, S::Integer, Fixed<SQL_C_SBIGINT, kInt>, KeepInteger, IntegerText, true, 10},
    {SQL_BIGINT, "BIGINT", K::Integer, S::Integer, Fixed<SQL_C_SBIGINT, kInt>, KeepInteger, IntegerText, true, 10},
    {SQL_BIT, "BIT", K::Boolean, S::Boolean, Fixed<SQL_C_SBIGINT, kInt>, KeepInteger, BooleanText, false, 10},
    {SQL_DECIMAL, "DECIMAL", K::Decimal, S::Text, DecimalDigits, KeepDecimal, nullptr, true, 10},
    {SQL_NUMERIC, "NUMERIC", K::Decimal, S::Text, DecimalDigits, KeepDecimal, nullptr, true, 10},
    {SQL_FLOAT, "FLOAT", K::Float, S::Text, Fixed<SQL_C_DOUBLE,
     sizeof(double)>, KeepShortest<double>, nullptr, true, 10},
    {SQL_DOUBLE, "DOUBLE", K::Float, S::Text, Fixed<SQL_C_DOUBLE,
     sizeof(double)>, KeepShortest<double>, nullptr, true, 10},
    {SQL_REAL, "REAL", K::Float, S::Text, Fixed<SQL_C_FLOAT, sizeof(float)>, KeepShortest<float>, nullptr, true, 10},
    {SQL_TYPE_TIMESTAMP, "TIMESTAMP", K::DateTime, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP,
     kStamp>, KeepTimestamp, DateTimeText, false, 18},
    {SQL_TIMESTAMP, "TIMESTAMP", K::DateTime, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP,
     kStamp>, KeepTimestamp, DateTimeText, false, 18},
    {SQL_TYPE_DATE, "DATE", K::Date, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP,
     kStamp>, KeepTimestamp, DateText, false, 18},
    {SQL_DATE, "DATE", K::Date, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP, kStamp>, KeepTimestamp, DateText, false, 18},
    {SQL_TYPE_TIME, "TIME", K::Time, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP,
     kStamp>, KeepTimestamp, TimeText, false, 10},
    {SQL_TIME, "TIME", K::Time, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP, kStamp>, KeepTimestamp, TimeText, false, 10},
    {kSqlServerTime, "TIME", K::Time, S::DateTime, Fixed<SQL_C_TYPE_TIMESTAMP,
     kStamp>, KeepTimestamp, TimeText, false, 10},
    {SQL_WCHAR, "WCHAR", K::WideString, S::Text, WideText, KeepUtf16, nullptr, false, 20},
    {SQL_WVARCHAR, "WVARCHAR", K::WideString, S::Text, WideText, KeepUtf16, nullptr, false, 20},
    {SQL_WLONGVARCHAR, "WLONGVARCHAR", K::WideString, S::Text, LongText, KeepUtf16, nullptr, false, 20},
    {SQL_CHAR, "CHAR", K::String, S::Text, NarrowText, KeepUtf16, nullptr, false, 20},
    {SQL_VARCHAR, "VARCHAR", K::String, S::Text, NarrowText, KeepUtf16, nullptr, false, 20},
    {SQL_LONGVARCHAR, "LONGVARCHAR", K::String, S::Text, LongText, KeepUtf16, nullptr, false, 20},
    {SQL_GUID, "GUID", K::Guid, S::Text, Fixed<SQL_C_GUID, sizeof(SQLGUID)>, KeepGuid, nullptr, false, 38},
    {SQL_BINARY, "BINARY", K::Bytes, S::Text, Bytes, KeepHex, nullptr, false, 20},
    {SQL_VARBINARY, "VARBINARY", K::Bytes, S::Text, Bytes, KeepHex, nullptr, false, 20},
    {SQL_LONGVARBINARY, "LONGVARBINARY", K::Bytes, S::Text, LongBytes, KeepHex, nullptr, false, 20},
};

// Anything else (SQL_VARIANT, XML, ...) as the wide text the driver makes of it.
const FieldType kAnyOtherType = {SQL_UNKNOWN_TYPE, "OTHER", K::Other, S::Text, LongText, KeepUtf16, nullptr, false, 10};

}  // namespace

const FieldType& FieldTypeFor(int sqlType) {
  for (const FieldType& type : kFieldTypes)
    if (type.sqlType == sqlType) return type;
  return kAnyOtherType;
}

}  // namespace quillmoor::data
