#include "server/engine/TypeFacts.h"

#include <array>
#include <stdexcept>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr int16_t kPredicateBasic = 2;
constexpr int16_t kSearchable = 3;
constexpr int16_t kSqlDateTime = 9;
constexpr int16_t kSqlWVarChar = -9;

// The rows, in SQLGetTypeInfo's order: by ODBC code, and among the
// date-time types the one that keeps the most of a value first, so that a
// client that takes the first row for SQL_TYPE_TIMESTAMP sends seven
// fraction digits. Precedence follows SQL Server's list.
constexpr std::array<TypeFacts, 8> kTypes = {{
    {.type = SqlType::NVarChar, .name = u"nvarchar", .synonym = nullptr, .sizing = Sizing::UnicodeLength,
     .family = TypeFamily::Text, .precedence = 3, .storage = Storage::Utf16,
     .defaultSize = 1, .largestSize = 4000, .allowsMax = true, .padded = false, .unicode = true, .minimum = 0,
     .maximum = 0, .odbcType = -9, .odbc2Type = -9, .downLevelType = -9, .columnSize = 4000, .literalPrefix = u"N'",
     .literalSuffix = u"'", .createParams = u"max length", .caseSensitive = false, .searchable = kSearchable,
     .isUnsigned = std::nullopt, .identityCapable = false, .minimumScale = std::nullopt,
     .maximumScale = std::nullopt, .sqlDataType = -9, .dateTimeSub = std::nullopt, .radix = std::nullopt,
     .bufferLength = 0, .decimalDigits = std::nullopt, .userType = 0, .systemTypeId = 231, .maxLength = 8000,
     .precision = 0, .scale = 0, .characterSet = u"UNICODE"},
    {.type = SqlType::NChar, .name = u"nchar", .synonym = nullptr, .sizing = Sizing::UnicodeLength,
     .family = TypeFamily::Text, .precedence = 2, .storage = Storage::Utf16,
     .defaultSize = 1, .largestSize = 4000, .allowsMax = false, .padded = true, .unicode = true, .minimum = 0,
     .maximum = 0, .odbcType = -8, .odbc2Type = -8, .downLevelType = -8, .columnSize = 4000, .literalPrefix = u"N'",
     .literalSuffix = u"'", .createParams = u"length", .caseSensitive = false, .searchable = kSearchable,
     .isUnsigned = std::nullopt, .identityCapable = false, .minimumScale = std::nullopt,
     .maximumScale = std::nullopt, .sqlDataType = -8, .dateTimeSub = std::nullopt, .radix = std::nullopt,
     .bufferLength = 0, .decimalDigits = std::nullopt, .userType = 0, .systemTypeId = 239, .maxLength = 8000,
     .precision = 0, .scale = 0, .characterSet = u"UNICODE"},
    {.type = SqlType::Bit, .name = u"bit", .synonym = nullptr, .sizing = Sizing::Fixed, .family = TypeFamily::Integer,
     .precedence = 4, .storage = Storage::Integer,
 .defaultSize = 0, .largestSize = 0,
     .allowsMax = false, .padded = false, .unicode = false, .minimum = 0, .maximum = 1, .odbcType = -7,
     .odbc2Type = -7, .downLevelType = -7, .columnSize = 1, .literalPrefix = nullptr, .literalSuffix = nullptr,
     .createParams = nullptr, .caseSensitive = false, .searchable = kPredicateBasic, .isUnsigned = std::nullopt,
     .identityCapable = false, .minimumScale = std::nullopt, .maximumScale = std::nullopt, .sqlDataType = -7,
     .dateTimeSub = std::nullopt, .radix = std::nullopt, .bufferLength = 1, .decimalDigits = std::nullopt,
     .userType = 16, .systemTypeId = 104, .maxLength = 1, .precision = 1, .scale = 0, .characterSet = nullptr},
    {.type = SqlType::BigInt, .name = u"bigint", .synonym = nullptr, .sizing = Sizing::Fixed,
     .family = TypeFamily::Integer, .precedence = 6, .storage = Storage::Integer,
     .defaultSize = 0, .largestSize = 0, .allowsMax = false, .padded = false, .unicode = false, .minimum = INT64_MIN,
     .maximum = INT64_MAX, .odbcType = -5, .odbc2Type = -5, .downLevelType = -5, .columnSize = 19,
     .literalPrefix = nullptr, .literalSuffix = nullptr, .createParams = nullptr, .caseSensitive = false,
     .searchable = kPredicateBasic, .isUnsigned = 0, .identityCapable = true, .minimumScale = 0, .maximumScale = 0,
     .sqlDataType = -5, .dateTimeSub = std::nullopt, .radix = 10, .bufferLength = 8, .decimalDigits = 0,
     .userType = 0, .systemTypeId = 127, .maxLength = 8, .precision = 19, .scale = 0, .characterSet = nullptr},
    {.type = SqlType::Int, .name = u"int", .synonym = u"integer", .sizing = Sizing::Fixed,
     .family = TypeFamily::Integer, .precedence = 5, .storage = Storage::Integer,
     .defaultSize = 0, .largestSize = 0, .allowsMax = false, .padded = false, .unicode = false, .minimum = INT32_MIN,
     .maximum = INT32_MAX, .odbcType = 4, .odbc2Type = 4, .downLevelType = 4, .columnSize = 10,
     .literalPrefix = nullptr, .literalSuffix = nullptr, .createParams = nullptr, .caseSensitive = false,
     .searchable = kPredicateBasic, .isUnsigned = 0, .identityCapable = true, .minimumScale = 0, .maximumScale = 0,
     .sqlDataType = 4, .dateTimeSub = std::nullopt, .radix = 10, .bufferLength = 4, .decimalDigits = 0,
     .userType = 7, .systemTypeId = 56, .maxLength = 4, .precision = 10, .scale = 0, .characterSet = nullptr},
    {.type = SqlType::VarChar, .name = u"varchar", .synonym = nullptr, .sizing = Sizing::ByteLength,
     .family = TypeFamily::Text, .precedence = 1, .storage = Storage::CodePageText,
     .defaultSize = 1, .largestSize = 8000, .allowsMax = true, .padded = false, .unicode = false, .minimum = 0,
     .maximum = 0, .odbcType = 12, .odbc2Type = 12, .downLevelType = 12, .columnSize = 8000, .literalPrefix = u"'",
     .literalSuffix = u"'", .createParams = u"max length", .caseSensitive = false, .searchable = kSearchable,
     .isUnsigned = std::nullopt, .identityCapable = false, .minimumScale = std::nullopt,
     .maximumScale = std::nullopt, .sqlDataType = 12, .dateTimeSub = std::nullopt, .radix = std::nullopt,
     .bufferLength = 0, .decimalDigits = std::nullopt, .userType = 2, .systemTypeId = 167, .maxLength = 8000,
     .precision = 0, .scale = 0, .characterSet = u"iso_1"},
    {.type = SqlType::DateTime2, .name = u"datetime2", .synonym = nullptr, .sizing = Sizing::FractionScale,
     .family = TypeFamily::Timestamp, .precedence = 8, .storage = Storage::Ticks,
     .defaultSize = 7, .largestSize = 7, .allowsMax = false, .padded = false, .unicode = false, .minimum = 0,
     .maximum = 0, .odbcType = 93, .odbc2Type = 11, .downLevelType = kSqlWVarChar, .columnSize = 27,
     .literalPrefix = u"'", .literalSuffix = u"'", .createParams = u"scale", .caseSensitive = false,
     .searchable = kSearchable, .isUnsigned = std::nullopt, .identityCapable = false, .minimumScale = 0,
     .maximumScale = 7, .sqlDataType = kSqlDateTime, .dateTimeSub = 3, .radix = std::nullopt, .bufferLength = 16,
     .decimalDigits = std::nullopt, .userType = 0, .systemTypeId = 42, .maxLength = 8, .precision = 27, .scale = 7,
     .characterSet = nullptr},
    {.type = SqlType::DateTime, .name = u"datetime", .synonym = nullptr, .sizing = Sizing::Fixed,
     .family = TypeFamily::Timestamp, .precedence = 7, .storage = Storage::Ticks,
     .defaultSize = 3, .largestSize = 3, .allowsMax = false, .padded = false, .unicode = false, .minimum = 0,
     .maximum = 0, .odbcType = 93, .odbc2Type = 11, .downLevelType = 93, .columnSize = 23, .literalPrefix = u"'",
     .literalSuffix = u"'", .createParams = nullptr, .caseSensitive = false, .searchable = kSearchable,
     .isUnsigned = std::nullopt, .identityCapable = false, .minimumScale = 3, .maximumScale = 3,
     .sqlDataType = kSqlDateTime, .dateTimeSub = 3, .radix = std::nullopt, .bufferLength = 16, .decimalDigits = 3,
     .userType = 12, .systemTypeId = 61, .maxLength = 8, .precision = 23, .scale = 3, .characterSet = nullptr},
}};

// The rows by the type's number, so that the per-value lookups (reading a
// stored cell, converting) take no search.
struct TypeIndex {
  std::array<const TypeFacts*, 256> byType{};
  TypeIndex() {
    for (const TypeFacts& facts : kTypes) byType[static_cast<size_t>(facts.type)] = &facts;
  }
};

const TypeIndex& Index() {
  static const TypeIndex index;
  return index;
}

}  // namespace

std::span<const TypeFacts> AllTypeFacts() { return kTypes; }

const TypeFacts& FactsOf(SqlType type) {
  const TypeFacts* facts = Index().byType[static_cast<size_t>(type) & 0xFF];
  if (!facts) throw std::logic_error("a type without facts");
  return *facts;
}

const TypeFacts* FindTypeByName(std::u16string_view name) {
  for (const TypeFacts& facts : kTypes)
    if (EqualsIgnoreCase(name, facts.name) || (facts.synonym && EqualsIgnoreCase(name, facts.synonym))) return &facts;
  return nullptr;
}

namespace {

// The characters of yyyy-mm-dd hh:mm:ss and the fraction the scale keeps.
int32_t FractionPrecision(uint8_t scale) { return 19 + (scale ? 1 + scale : 0); }

// Bytes of a length-sized value: two per UTF-16 code unit, one per byte.
int32_t LengthBytes(const TypeFacts& facts, int32_t length) {
  return facts.sizing == Sizing::UnicodeLength ? 2 * length : length;
}

}  // namespace

int32_t ColumnSize(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (IsLengthSized(type.type)) {
    if (type.length >= 0) return type.length;
    return facts.sizing == Sizing::UnicodeLength ? 1073741823 : 2147483647;
  }
  if (facts.sizing == Sizing::FractionScale) return FractionPrecision(type.scale);
  return facts.columnSize;
}

int32_t BufferLength(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (!IsLengthSized(type.type)) return facts.bufferLength;
  if (type.length >= 0) return LengthBytes(facts, type.length);
  return facts.sizing == Sizing::UnicodeLength ? 2147483646 : 2147483647;
}

std::optional<int32_t> DecimalDigits(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::FractionScale) return type.scale;
  return facts.decimalDigits;
}

int32_t StoredLength(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (IsLengthSized(type.type)) return type.length < 0 ? -1 : LengthBytes(facts, type.length);
  // DATETIME2 keeps 6, 7 or 8 bytes as its scale needs.
  if (facts.sizing == Sizing::FractionScale) return type.scale <= 2 ? 6 : type.scale <= 4 ? 7 : 8;
  return facts.maxLength;
}

int32_t StoredPrecision(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  return facts.sizing == Sizing::FractionScale ? FractionPrecision(type.scale) : facts.precision;
}

int32_t StoredScale(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  return facts.sizing == Sizing::FractionScale ? type.scale : facts.scale;
}

}  // namespace quillmoor::server
