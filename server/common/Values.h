// The values the engine and its fronts exchange: SQL types, typed values,
// the columns of a row set and the parameters of a request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quillmoor::server {

// The column and parameter types the engine understands. The numbers are
// kept in database files (qm_columns.type): a new type takes a new number.
enum class SqlType : uint8_t {
  Int = 0,
  BigInt = 1,
  Bit = 2,
  NVarChar = 3,
  NChar = 4,
  VarChar = 5,
  DateTime = 6,
  DateTime2 = 7,
  TinyInt = 8,
  SmallInt = 9,
  Decimal = 10,
  Numeric = 11,
  Float = 12,
  Real = 13,
  Money = 14,
  SmallMoney = 15,
  Char = 16,
  VarBinary = 17,
  Binary = 18,
  UniqueIdentifier = 19,
  Date = 20,
  Time = 21,
  SmallDateTime = 22,
};

// A declared type: NVARCHAR(50) is {NVarChar, 50}; NVARCHAR(MAX) has length -1.
// length counts characters (UTF-16 code units for the N types, bytes for
// VARCHAR, CHAR, VARBINARY and BINARY) or, for DECIMAL and NUMERIC, the
// precision (1..38); scale is the fractional-second precision of DATETIME2
// and TIME (0..7) or the digits after the point of DECIMAL and NUMERIC.
struct TypeDecl {
  SqlType type = SqlType::Int;
  int32_t length = 0;
  uint8_t scale = 7;
};

// A point in time without a time zone, as both SQL Server date types need it.
struct Timestamp {
  int32_t days = 0;   // since 0001-01-01 (proleptic Gregorian)
  int64_t ticks = 0;  // 100-nanosecond units since midnight
};

// An exact number, unscaled / 10^scale: DECIMAL, NUMERIC, MONEY and
// SMALLMONEY values (38 digits fit in 127 bits).
struct Decimal {
  __int128 unscaled = 0;
  uint8_t scale = 0;
  bool operator==(const Decimal&) const = default;
};

// The 16 bytes of a UNIQUEIDENTIFIER as SQL Server sends them: the first
// three groups of its text little-endian, the last two as written.
struct Guid {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const Guid&) const = default;
};

// The bytes of a BINARY or VARBINARY value.
using Bytes = std::vector<uint8_t>;

// NULL, an integer (BIT, TINYINT, SMALLINT, INT, BIGINT), UTF-16 text (N
// types: every code unit as sent, unpaired surrogates included), 8-bit text
// (VARCHAR, CHAR), a timestamp (every date and time type; DATE has no ticks,
// TIME no days), an approximate number (FLOAT, REAL), an exact one, bytes
// or a UNIQUEIDENTIFIER.
using Value = std::variant<std::monostate, int64_t, std::u16string, std::string, Timestamp, double, Decimal, Bytes, Guid>;

struct ColumnInfo {
  std::u16string name;  // as created; empty for an expression without alias
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
  bool key = false;          // part of the base table's primary key
  std::u16string baseTable;  // empty for expressions and constant selects
  std::u16string baseColumn;
  // Text: the name of the collation its values compare under; empty for the server's.
  std::u16string collation;
};

// A parameter of a batch or a procedure call: the name without '@' (empty for
// positional procedure arguments), its declared type and its value.
struct Parameter {
  std::u16string name;
  TypeDecl type;
  Value value;
  bool output = false;
};

}  // namespace quillmoor::server
