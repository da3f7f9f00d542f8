// The engine's SQL types, one row each: the names a declaration may use, how
// a declaration sizes the type and what it may not ask for, where the type
// stands in SQL Server's data type precedence, how SQLite keeps its values
// and reads them back, how a value converts into it, and what clients are
// told about it (ODBC's type catalogue sp_datatype_info, the column
// catalogues sp_columns and sp_special_columns, sys.types, sys.columns and
// INFORMATION_SCHEMA.COLUMNS). A new type is a new row here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/common/Values.h"

namespace quillmoor::server {

// How a declaration sizes a type: not at all, by a length in characters
// (UTF-16 code units or bytes, -1 for MAX), by a fractional-second scale,
// by a precision and scale (DECIMAL), or by the bits of a mantissa (FLOAT(n),
// which is REAL up to 24).
enum class Sizing { Fixed, UnicodeLength, ByteLength, FractionScale, PrecisionScale, Mantissa };

// The kinds of value that convert and compare alike (Convert.cpp has a
// conversion into each).
enum class TypeFamily { Integer, Exact, Approximate, Text, Binary, Guid, Timestamp };

// How SQLite keeps a value (TypeStorage.cpp binds and reads each): INTEGER
// (integers; date and time as 100 ns ticks since 0001-01-01 midnight), REAL,
// a BLOB of UTF-16LE code units (every text, so that the collations compare
// them as they are, unpaired surrogates included), a BLOB of bytes, an
// exact number as a BLOB that sorts as the number does, a UNIQUEIDENTIFIER
// as a BLOB in SQL Server's sort order.
enum class Storage { Integer, Ticks, Real, Utf16, CodePageText, Bytes, Decimal, Guid };

struct TypeFacts {
  SqlType type;
  const char16_t* name;               // as SQL Server spells it in messages and catalogues
  const char16_t* synonym = nullptr;  // another name a declaration may use
  Sizing sizing = Sizing::Fixed;
  TypeFamily family = TypeFamily::Integer;
  // Higher wins an implicit conversion between two types.
  int precedence = 0;
  Storage storage = Storage::Integer;
  // Declarations: the length, precision or scale a declaration without one
  // gets, the largest it may give, and whether (MAX) is allowed.
  int32_t defaultSize = 0;
  int32_t largestSize = 0;
  bool allowsMax = false;
  bool padded = false;   // fixed length: texts padded with blanks, bytes with zeros
  bool unicode = false;  // text counted in UTF-16 code units
  // Integers: the range of values; exact numbers of a fixed scale (MONEY):
  // the range of the unscaled value.
  int64_t minimum = 0;
  int64_t maximum = 0;
  // Date and time types: whether the value has a date and a time of day,
  // the first day it may hold (days since 0001-01-01) and the last, and
  // whether numbers convert into it as days since 1900-01-01.
  bool hasDate = false;
  bool hasTime = false;
  int32_t firstDay = 0;
  int32_t lastDay = 3652058;
  bool countsDays = false;

  int16_t odbcType = 0;   // ODBC 3's SQL type code
  int16_t odbc2Type = 0;  // ODBC 2's (the date-time types differ: SQL_TIMESTAMP 11)
  // What the catalogue of the older drivers (sp_datatype_info) calls the
  // type: types that came after those drivers are offered as text there.
  int16_t downLevelType = 0;
  int32_t columnSize = 0;  // the largest precision or length a declaration can give
  const char16_t* literalPrefix = nullptr;  // nullptr: NULL
  const char16_t* literalSuffix = nullptr;
  const char16_t* createParams = nullptr;
  bool caseSensitive = false;
  int16_t searchable = 2;                           // SQL_PRED_BASIC (2) or SQL_SEARCHABLE (3)
  std::optional<int16_t> isUnsigned = std::nullopt;  // NULL for types that are not numbers
  bool money = false;                               // the MONEY column of the type catalogue
  bool identityCapable = false;                     // also listed as "<name> identity"
  std::optional<int16_t> minimumScale = std::nullopt;
  std::optional<int16_t> maximumScale = std::nullopt;
  int16_t sqlDataType = 0;  // the verbose type: SQL_DATETIME (9) for the date-time types
  std::optional<int16_t> dateTimeSub = std::nullopt;
  std::optional<int32_t> radix = std::nullopt;
  int32_t bufferLength = 0;  // bytes of a fixed type's value as ODBC hands it over (SQL_TIMESTAMP_STRUCT: 16)
  std::optional<int16_t> decimalDigits = std::nullopt;  // of a fixed type: 0 for integers, 3 for DATETIME
  int16_t userType = 0;      // USERTYPE of the older catalogue
  int32_t systemTypeId = 0;  // sys.types
  int32_t maxLength = 0;     // sys.types: bytes
  int32_t precision = 0;     // sys.types
  int32_t scale = 0;         // sys.types
  // SQL Server's character set of a text type (UNICODE or iso_1); nullptr otherwise.
  const char16_t* characterSet = nullptr;
};

// A name a declaration may use for a type of other facts: sysname is
// NVARCHAR(128), NOT NULL unless the column says NULL.
struct TypeAlias {
  const char16_t* name;
  TypeDecl type;
  bool notNull;
  int32_t userTypeId;  // sys.types.user_type_id
};

// Every type the engine stores, in the order of their ODBC codes, as
// SQLGetTypeInfo lists them.
std::span<const TypeFacts> AllTypeFacts();
const TypeFacts& FactsOf(SqlType type);
// The type a declaration names (its name or synonym, without regard to case).
const TypeFacts* FindTypeByName(std::u16string_view name);
const TypeAlias* FindTypeAlias(std::u16string_view name);
std::span<const TypeAlias> AllTypeAliases();

// The type's name as SQL Server spells it in messages: int, nvarchar, ...
inline std::u16string TypeName(SqlType type) { return FactsOf(type).name; }
inline bool IsText(SqlType type) { return FactsOf(type).family == TypeFamily::Text; }
inline bool IsTimestamp(SqlType type) { return FactsOf(type).family == TypeFamily::Timestamp; }
inline bool IsInteger(SqlType type) { return FactsOf(type).family == TypeFamily::Integer; }
inline bool IsNumber(SqlType type) {
  TypeFamily family = FactsOf(type).family;
  return family == TypeFamily::Integer || family == TypeFamily::Exact || family == TypeFamily::Approximate;
}
inline bool IsUnicode(SqlType type) { return FactsOf(type).unicode; }
inline bool IsLengthSized(SqlType type) {
  Sizing sizing = FactsOf(type).sizing;
  return sizing == Sizing::UnicodeLength || sizing == Sizing::ByteLength;
}

// A declared type as ODBC describes a column of it.
int32_t ColumnSize(const TypeDecl& type);     // precision or length in characters
int32_t BufferLength(const TypeDecl& type);   // bytes a client needs for a value
std::optional<int32_t> DecimalDigits(const TypeDecl& type);  // scale; NULL for texts
// The bytes a value takes in SQL Server's own storage (sys.columns.max_length): -1 for (MAX).
int32_t StoredLength(const TypeDecl& type);
// Precision and scale as sys.columns reports them (0 for texts).
int32_t StoredPrecision(const TypeDecl& type);
int32_t StoredScale(const TypeDecl& type);

}  // namespace quillmoor::server
