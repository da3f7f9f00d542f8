// The values the engine and its fronts exchange: SQL types, typed values,
// the columns of a row set and the parameters of a request.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quillmoor::server {

// The column and parameter types the engine understands.
enum class SqlType { Int, BigInt, Bit, NVarChar, NChar, VarChar, DateTime, DateTime2 };

// A declared type: NVARCHAR(50) is {NVarChar, 50}; NVARCHAR(MAX) has length -1.
// length counts characters (UTF-16 code units for the N types, bytes for
// VARCHAR); scale is the fractional-second precision of DATETIME2 (0..7).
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

// NULL, an integer (INT, BIGINT, BIT), UTF-16 text (N types: every code unit as
// sent, unpaired surrogates included), 8-bit text (VARCHAR) or a timestamp.
using Value = std::variant<std::monostate, int64_t, std::u16string, std::string, Timestamp>;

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
