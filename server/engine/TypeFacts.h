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
// (UTF-16 code units or bytes, -1 for MAX), or by a fractional-second scale.
enum class Sizing { Fixed, UnicodeLength, ByteLength, FractionScale };

// The kinds of value that convert and compare alike (Convert.cpp has a
// conversion into each).
enum class TypeFamily { Integer, Text, Timestamp };

// How SQLite keeps a value (TypeStorage.cpp binds and reads each): INTEGER (integers; timestamps as 100 ns ticks
// since 0001-01-01) or a BLOB of UTF-16LE code units (every text, so that
// the collations compare them as they are, unpaired surrogates included).
enum class Storage { Integer, Ticks, Utf16, CodePageText };

struct TypeFacts {
  SqlType type;
  const char16_t* name;     // as SQL Server spells it in messages and catalogues
  const char16_t* synonym;  // another name a declaration may use; nullptr: none
  Sizing sizing;
  TypeFamily family;
  // Higher wins an implicit conversion between two types.
  int precedence;
  Storage storage;
  // Declarations: the length or scale a declaration without one gets, the
  // largest it may give, and whether (MAX) is allowed.
  int32_t defaultSize;
  int32_t largestSize;
  bool allowsMax;
  bool padded;   // fixed length: values are padded with blanks to it
  bool unicode;  // text counted in UTF-16 code units
  // Integers: the range of values.
  int64_t minimum;
  int64_t maximum;

  int16_t odbcType;   // ODBC 3's SQL type code
  int16_t odbc2Type;  // ODBC 2's (the date-time types differ: SQL_TIMESTAMP 11)
  // What the catalogue of the older drivers (sp_datatype_info) calls the
  // type: types that came after those drivers are offered as text there.
  int16_t downLevelType;
  int32_t columnSize;  // the largest precision or length a declaration can give
  const char16_t* literalPrefix;  // nullptr: NULL
  const char16_t* literalSuffix;
  const char16_t* createParams;
  bool caseSensitive;
  int16_t searchable;                 // SQL_PRED_BASIC (2) or SQL_SEARCHABLE (3)
  std::optional<int16_t> isUnsigned;  // NULL for types that are not numbers
  bool identityCapable;               // also listed as "<name> identity"
  std::optional<int16_t> minimumScale;
  std::optional<int16_t> maximumScale;
  int16_t sqlDataType;  // the verbose type: SQL_DATETIME (9) for the date-time types
  std::optional<int16_t> dateTimeSub;
  std::optional<int32_t> radix;
  int32_t bufferLength;  // bytes of a fixed type's value as ODBC hands it over (SQL_TIMESTAMP_STRUCT: 16)
  std::optional<int16_t> decimalDigits;  // of a fixed type: 0 for integers, 3 for DATETIME
  int16_t userType;     // USERTYPE of the older catalogue
  int32_t systemTypeId; // sys.types
  int32_t maxLength;    // sys.types: bytes
  int32_t precision;    // sys.types
  int32_t scale;        // sys.types
  // SQL Server's character set of a text type (UNICODE or iso_1); nullptr otherwise.
  const char16_t* characterSet;
};

// Every type the engine stores, in the order of their ODBC codes, as
// SQLGetTypeInfo lists them.
std::span<const TypeFacts> AllTypeFacts();
const TypeFacts& FactsOf(SqlType type);
// The type a declaration names (its name or synonym, without regard to case).
const TypeFacts* FindTypeByName(std::u16string_view name);

// The type's name as SQL Server spells it in messages: int, nvarchar, ...
inline std::u16string TypeName(SqlType type) { return FactsOf(type).name; }
inline bool IsText(SqlType type) { return FactsOf(type).family == TypeFamily::Text; }
inline bool IsTimestamp(SqlType type) { return FactsOf(type).family == TypeFamily::Timestamp; }
inline bool IsInteger(SqlType type) { return FactsOf(type).family == TypeFamily::Integer; }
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
