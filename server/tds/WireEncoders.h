// The pieces the rows of the wire type table are made of: one TYPE_INFO
// writer and one value writer for each way TDS frames a column's values.
// A column's row picks them once, when its result starts; the row loop
// only calls them.
#pragma once

#include <cstdint>

#include "server/common/Values.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

// A column's encoding at the negotiated version, compiled once per result
// from its type's row: what COLMETADATA says of it and the function that
// writes each of its values.
struct ColumnEncoding {
  using TypeInfoWriter = void (*)(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
  // Writes a non-NULL or NULL value, its length prefix first.
  using ValueWriter = void (*)(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);

  DataType typeId{};      // the TDS type id the column is sent as
  uint32_t maxBytes = 0;  // the length TYPE_INFO declares (0xFFFF: PLP)
  // DATETIME2's scale; for a text column, the fraction digits of a date-time
  // value shown as text.
  uint8_t scale = 0;
  TypeInfoWriter writeTypeInfo = nullptr;
  ValueWriter writeValue = nullptr;
  uint8_t precision = 0;  // DECIMAL's and NUMERIC's
};

namespace encoders {

// TYPE_INFO: the id and one length byte (INTN, BITN, DATETIMN).
void ByteLengthTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id and the scale (DATETIME2N).
void ScaleTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id, a 16-bit maximum and the column's collation (NVARCHAR, NCHAR,
// VARCHAR, and their MAX forms, whose maximum is 0xFFFF).
void ShortTextTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id, a 32-bit maximum, the collation and the table's name (NTEXT, TEXT).
void LongTextTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id alone (DATEN).
void IdTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id, the value's largest length, its precision and scale (DECIMALN,
// NUMERICN).
void DecimalTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id and a 16-bit maximum, no collation (BIGVARBINARY, BIGBINARY).
void ShortBinaryTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);
// The id, a 32-bit maximum and the table's name (IMAGE).
void LongBinaryTypeInfo(ByteWriter& out, const ColumnEncoding& e, const server::ColumnInfo& column);

// Values. A value of no use to its column (an integer in a date-time
// column) goes as NULL; any value goes into a text column as its text.
// INTN: TINYINT's 1 byte, SMALLINT's 2, INT's 4, BIGINT's 8. A writer for
// each width, so that the width is fixed when the column's row is picked
// rather than looked up for every value.
void TinyIntN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void SmallIntN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void IntN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void BigIntN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void BitN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void DateTimeN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void DateTime2N(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// DECIMALN: a sign byte (1 for positive) and the magnitude little-endian.
void DecimalN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// FLTN: a REAL's 4 or a FLOAT's 8 bytes.
void FloatN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// MONEYN: ten-thousandths, MONEY's 8 bytes as two 32-bit halves high first,
// SMALLMONEY's 4.
void MoneyN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// GUID: its 16 bytes.
void Guid(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// SMALLDATETIME in DATETIMN's 4 bytes: days since 1900-01-01, minutes.
void SmallDateTimeN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// DATEN: days since 0001-01-01 in 3 bytes; TIMEN: the time at the scale.
void DateN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void TimeN(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// DATE and TIME as the NVARCHAR text clients before TDS 7.3 get.
void DateAsText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void TimeAsText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// Bytes behind a 16-bit length; PLP; IMAGE's text pointer form.
void ShortBinary(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void PlpBinary(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void LongBinary(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// UTF-16LE or code page 1252 behind a 16-bit length, cut to the column's maximum.
void UnicodeText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void AnsiText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// PLP: the total length, the value as one chunk, a zero terminator.
void PlpUnicodeText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void PlpAnsiText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
// NTEXT and TEXT: a text pointer and timestamp, then the data.
void LongUnicodeText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);
void LongAnsiText(ByteWriter& out, const ColumnEncoding& e, const server::Value& value);

}  // namespace encoders

}  // namespace quillmoor::tds
