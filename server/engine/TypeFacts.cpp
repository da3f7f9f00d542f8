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
constexpr int32_t kDay1753 = 639905;
constexpr int32_t kDay1900 = 693595;
constexpr int32_t kDay20790606 = 759130;

// The rows, in SQLGetTypeInfo's order: by ODBC code (the catalogue sorts
// them by code, keeping this order among equal codes), and among the
// date-time types the one that keeps the most of a value first, so that a
// client that takes the first row for SQL_TYPE_TIMESTAMP sends seven
// fraction digits; TIME last, so that among the types the older catalogue
// offers as NVARCHAR NVARCHAR itself comes first. Precedence follows SQL Server's list, highest first:
// datetime2, datetime, smalldatetime, date, time, float, real, decimal and
// numeric, money, smallmoney, bigint, int, smallint, tinyint, bit,
// uniqueidentifier, nvarchar, nchar, varchar, char, varbinary, binary.
constexpr std::array<TypeFacts, 23> kTypes = {{
    {.type = SqlType::UniqueIdentifier, .name = u"uniqueidentifier", .family = TypeFamily::Guid, .precedence = 12,
     .storage = Storage::Guid, .odbcType = -11, .odbc2Type = -11, .downLevelType = -11, .columnSize = 36,
     .literalPrefix = u"'", .literalSuffix = u"'", .sqlDataType = -11, .bufferLength = 16, .systemTypeId = 36,
     .maxLength = 16},
    {.type = SqlType::NVarChar, .name = u"nvarchar", .sizing = Sizing::UnicodeLength, .family = TypeFamily::Text,
     .precedence = 11, .storage = Storage::Utf16, .defaultSize = 1, .largestSize = 4000, .allowsMax = true,
     .unicode = true, .odbcType = -9, .odbc2Type = -9, .downLevelType = -9, .columnSize = 4000,
     .literalPrefix = u"N'", .literalSuffix = u"'", .createParams = u"max length", .searchable = kSearchable,
     .sqlDataType = -9, .systemTypeId = 231, .maxLength = 8000, .characterSet = u"UNICODE"},
    {.type = SqlType::NChar, .name = u"nchar", .sizing = Sizing::UnicodeLength, .family = TypeFamily::Text,
     .precedence = 10, .storage = Storage::Utf16, .defaultSize = 1, .largestSize = 4000, .padded = true,
     .unicode = true, .odbcType = -8, .odbc2Type = -8, .downLevelType = -8, .columnSize = 4000,
     .literalPrefix = u"N'", .literalSuffix = u"'", .createParams = u"length", .searchable = kSearchable,
     .sqlDataType = -8, .systemTypeId = 239, .maxLength = 8000, .characterSet = u"UNICODE"},
    {.type = SqlType::Bit, .name = u"bit", .precedence = 16, .minimum = 0, .maximum = 1, .odbcType = -7,
     .odbc2Type = -7, .downLevelType = -7, .columnSize = 1, .searchable = kPredicateBasic, .sqlDataType = -7,
     .bufferLength = 1, .userType = 16, .systemTypeId = 104, .maxLength = 1, .precision = 1},
    {.type = SqlType::TinyInt, .name = u"tinyint", .precedence = 17, .minimum = 0, .maximum = 255, .odbcType = -6,
     .odbc2Type = -6, .downLevelType = -6, .columnSize = 3, .isUnsigned = 1, .identityCapable = true,
     .minimumScale = 0, .maximumScale = 0, .sqlDataType = -6, .radix = 10, .bufferLength = 1, .decimalDigits = 0,
     .userType = 5, .systemTypeId = 48, .maxLength = 1, .precision = 3},
    {.type = SqlType::BigInt, .name = u"bigint", .precedence = 20, .minimum = INT64_MIN, .maximum = INT64_MAX,
     .odbcType = -5, .odbc2Type = -5, .downLevelType = -5, .columnSize = 19, .isUnsigned = 0,
     .identityCapable = true, .minimumScale = 0, .maximumScale = 0, .sqlDataType = -5, .radix = 10,
     .bufferLength = 8, .decimalDigits = 0, .systemTypeId = 127, .maxLength = 8, .precision = 19},
    {.type = SqlType::VarBinary, .name = u"varbinary", .sizing = Sizing::ByteLength, .family = TypeFamily::Binary,
     .precedence = 7, .storage = Storage::Bytes, .defaultSize = 1, .largestSize = 8000, .allowsMax = true,
     .odbcType = -3, .odbc2Type = -3, .downLevelType = -3, .columnSize = 8000, .literalPrefix = u"0x",
     .createParams = u"max length", .sqlDataType = -3, .userType = 4, .systemTypeId = 165, .maxLength = 8000},
    {.type = SqlType::Binary, .name = u"binary", .sizing = Sizing::ByteLength, .family = TypeFamily::Binary,
     .precedence = 6, .storage = Storage::Bytes, .defaultSize = 1, .largestSize = 8000, .padded = true,
     .odbcType = -2, .odbc2Type = -2, .downLevelType = -2, .columnSize = 8000, .literalPrefix = u"0x",
     .createParams = u"length", .sqlDataType = -2, .userType = 3, .systemTypeId = 173, .maxLength = 8000},
    {.type = SqlType::Char, .name = u"char", .synonym = u"character", .sizing = Sizing::ByteLength,
     .family = TypeFamily::Text, .precedence = 8, .storage = Storage::CodePageText, .defaultSize = 1,
     .largestSize = 8000, .padded = true, .odbcType = 1, .odbc2Type = 1, .downLevelType = 1, .columnSize = 8000,
     .literalPrefix = u"'", .literalSuffix = u"'", .createParams = u"length", .searchable = kSearchable,
     .sqlDataType = 1, .userType = 1, .systemTypeId = 175, .maxLength = 8000, .characterSet = u"iso_1"},
    {.type = SqlType::Numeric, .name = u"numeric", .sizing = Sizing::PrecisionScale, .family = TypeFamily::Exact,
     .precedence = 23, .storage = Storage::Decimal, .defaultSize = 18, .largestSize = 38, .odbcType = 2,
     .odbc2Type = 2, .downLevelType = 2, .columnSize = 38, .createParams = u"precision,scale", .isUnsigned = 0,
     .minimumScale = 0, .maximumScale = 38, .sqlDataType = 2, .radix = 10, .userType = 10, .systemTypeId = 108,
     .maxLength = 17, .precision = 38, .scale = 38},
    {.type = SqlType::Decimal, .name = u"decimal", .synonym = u"dec", .sizing = Sizing::PrecisionScale,
     .family = TypeFamily::Exact, .precedence = 23, .storage = Storage::Decimal, .defaultSize = 18,
     .largestSize = 38, .odbcType = 3, .odbc2Type = 3, .downLevelType = 3, .columnSize = 38,
     .createParams = u"precision,scale", .isUnsigned = 0, .minimumScale = 0, .maximumScale = 38,
     .sqlDataType = 3, .radix = 10, .userType = 24, .systemTypeId = 106, .maxLength = 17, .precision = 38,
     .scale = 38},
    {.type = SqlType::Money, .name = u"money", .family = TypeFamily::Exact, .precedence = 22,
     .storage = Storage::Decimal, .defaultSize = 4, .minimum = INT64_MIN, .maximum = INT64_MAX, .odbcType = 3,
     .odbc2Type = 3, .downLevelType = 3, .columnSize = 19, .literalPrefix = u"$", .isUnsigned = 0, .money = true,
     .minimumScale = 4, .maximumScale = 4, .sqlDataType = 3, .radix = 10, .bufferLength = 21, .decimalDigits = 4,
     .userType = 11, .systemTypeId = 60, .maxLength = 8, .precision = 19, .scale = 4},
    {.type = SqlType::SmallMoney, .name = u"smallmoney", .family = TypeFamily::Exact, .precedence = 21,
     .storage = Storage::Decimal, .defaultSize = 4, .minimum = INT32_MIN, .maximum = INT32_MAX, .odbcType = 3,
     .odbc2Type = 3, .downLevelType = 3, .columnSize = 10, .literalPrefix = u"$", .isUnsigned = 0, .money = true,
     .minimumScale = 4, .maximumScale = 4, .sqlDataType = 3, .radix = 10, .bufferLength = 12, .decimalDigits = 4,
     .userType = 21, .systemTypeId = 122, .maxLength = 4, .precision = 10, .scale = 4},
    {.type = SqlType::Int, .name = u"int", .synonym = u"integer", .precedence = 19, .minimum = INT32_MIN,
     .maximum = INT32_MAX, .odbcType = 4, .odbc2Type = 4, .downLevelType = 4, .columnSize = 10, .isUnsigned = 0,
     .identityCapable = true, .minimumScale = 0, .maximumScale = 0, .sqlDataType = 4, .radix = 10,
     .bufferLength = 4, .decimalDigits = 0, .userType = 7, .systemTypeId = 56, .maxLength = 4, .precision = 10},
    {.type = SqlType::SmallInt, .name = u"smallint", .precedence = 18, .minimum = INT16_MIN, .maximum = INT16_MAX,
     .odbcType = 5, .odbc2Type = 5, .downLevelType = 5, .columnSize = 5, .isUnsigned = 0, .identityCapable = true,
     .minimumScale = 0, .maximumScale = 0, .sqlDataType = 5, .radix = 10, .bufferLength = 2, .decimalDigits = 0,
     .userType = 6, .systemTypeId = 52, .maxLength = 2, .precision = 5},
    {.type = SqlType::Float, .name = u"float", .sizing = Sizing::Mantissa, .family = TypeFamily::Approximate,
     .precedence = 25, .storage = Storage::Real, .defaultSize = 53, .largestSize = 53, .odbcType = 6,
     .odbc2Type = 6, .downLevelType = 6, .columnSize = 53, .isUnsigned = 0, .sqlDataType = 6, .radix = 2,
     .bufferLength = 8, .userType = 8, .systemTypeId = 62, .maxLength = 8, .precision = 53},
    {.type = SqlType::Real, .name = u"real", .family = TypeFamily::Approximate, .precedence = 24,
     .storage = Storage::Real, .odbcType = 7, .odbc2Type = 7, .downLevelType = 7, .columnSize = 24,
     .isUnsigned = 0, .sqlDataType = 7, .radix = 2, .bufferLength = 4, .userType = 23, .systemTypeId = 59,
     .maxLength = 4, .precision = 24},
    {.type = SqlType::VarChar, .name = u"varchar", .sizing = Sizing::ByteLength, .family = TypeFamily::Text,
     .precedence = 9, .storage = Storage::CodePageText, .defaultSize = 1, .largestSize = 8000, .allowsMax = true,
     .odbcType = 12, .odbc2Type = 12, .downLevelType = 12, .columnSize = 8000, .literalPrefix = u"'",
     .literalSuffix = u"'", .createParams = u"max length", .searchable = kSearchable, .sqlDataType = 12,
     .userType = 2, .systemTypeId = 167, .maxLength = 8000, .characterSet = u"iso_1"},
    {.type = SqlType::Date, .name = u"date", .family = TypeFamily::Timestamp, .precedence = 27,
     .storage = Storage::Ticks, .hasDate = true, .odbcType = 91, .odbc2Type = 9, .downLevelType = kSqlWVarChar,
     .columnSize = 10, .literalPrefix = u"'", .literalSuffix = u"'", .searchable = kSearchable,
     .sqlDataType = kSqlDateTime, .dateTimeSub = 1, .bufferLength = 6, .systemTypeId = 40, .maxLength = 3,
     .precision = 10},
    {.type = SqlType::DateTime2, .name = u"datetime2", .sizing = Sizing::FractionScale,
     .family = TypeFamily::Timestamp, .precedence = 30, .storage = Storage::Ticks, .defaultSize = 7,
     .largestSize = 7, .hasDate = true, .hasTime = true, .odbcType = 93, .odbc2Type = 11,
     .downLevelType = kSqlWVarChar, .columnSize = 27, .literalPrefix = u"'", .literalSuffix = u"'",
     .createParams = u"scale", .searchable = kSearchable, .minimumScale = 0, .maximumScale = 7,
     .sqlDataType = kSqlDateTime, .dateTimeSub = 3, .bufferLength = 16, .systemTypeId = 42, .maxLength = 8,
     .precision = 27, .scale = 7},
    {.type = SqlType::DateTime, .name = u"datetime", .family = TypeFamily::Timestamp, .precedence = 29,
     .storage = Storage::Ticks, .defaultSize = 3, .largestSize = 3, .hasDate = true, .hasTime = true,
     .firstDay = kDay1753, .countsDays = true, .odbcType = 93, .odbc2Type = 11, .downLevelType = 93,
     .columnSize = 23, .literalPrefix = u"'", .literalSuffix = u"'", .searchable = kSearchable,
     .minimumScale = 3, .maximumScale = 3, .sqlDataType = kSqlDateTime, .dateTimeSub = 3, .bufferLength = 16,
     .decimalDigits = 3, .userType = 12, .systemTypeId = 61, .maxLength = 8, .precision = 23, .scale = 3},
    {.type = SqlType::SmallDateTime, .name = u"smalldatetime", .family = TypeFamily::Timestamp, .precedence = 28,
     .storage = Storage::Ticks, .hasDate = true, .hasTime = true, .firstDay = kDay1900, .lastDay = kDay20790606,
     .countsDays = true, .odbcType = 93, .odbc2Type = 11, .downLevelType = 93, .columnSize = 16,
     .literalPrefix = u"'", .literalSuffix = u"'", .searchable = kSearchable, .minimumScale = 0,
     .maximumScale = 0, .sqlDataType = kSqlDateTime, .dateTimeSub = 3, .bufferLength = 16, .decimalDigits = 0,
     .userType = 22, .systemTypeId = 58, .maxLength = 4, .precision = 16},
    {.type = SqlType::Time, .name = u"time", .sizing = Sizing::FractionScale, .family = TypeFamily::Timestamp,
     .precedence = 26, .storage = Storage::Ticks, .defaultSize = 7, .largestSize = 7, .hasTime = true,
     .odbcType = -154, .odbc2Type = -154, .downLevelType = kSqlWVarChar, .columnSize = 16, .literalPrefix = u"'",
     .literalSuffix = u"'", .createParams = u"scale", .searchable = kSearchable, .minimumScale = 0,
     .maximumScale = 7, .sqlDataType = -154, .dateTimeSub = 0, .bufferLength = 12, .systemTypeId = 41,
     .maxLength = 5, .precision = 16, .scale = 7},
}};

constexpr std::array<TypeAlias, 1> kAliases = {{
    {u"sysname", TypeDecl{SqlType::NVarChar, 128, 0}, true, 256},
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

const TypeAlias* FindTypeAlias(std::u16string_view name) {
  for (const TypeAlias& alias : kAliases)
    if (EqualsIgnoreCase(name, alias.name)) return &alias;
  return nullptr;
}

std::span<const TypeAlias> AllTypeAliases() { return kAliases; }

const TypeFacts* FindTypeByName(std::u16string_view name) {
  for (const TypeFacts& facts : kTypes)
    if (EqualsIgnoreCase(name, facts.name) || (facts.synonym && EqualsIgnoreCase(name, facts.synonym))) return &facts;
  return nullptr;
}

namespace {

// The characters of a date-time type's text and the fraction the scale
// keeps: hh:mm:ss is 8, yyyy-mm-dd hh:mm:ss 19, then a point and the digits.
int32_t FractionPrecision(const TypeFacts& facts, uint8_t scale) {
  return facts.columnSize - 8 + (scale ? 1 + scale : 0);
}

// Bytes of a length-sized value: two per UTF-16 code unit, one per byte.
int32_t LengthBytes(const TypeFacts& facts, int32_t length) {
  return facts.sizing == Sizing::UnicodeLength ? 2 * length : length;
}

}  // namespace

int32_t ColumnSize(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  switch (facts.sizing) {
    case Sizing::UnicodeLength:
    case Sizing::ByteLength:
      if (type.length >= 0) return type.length;
      return facts.sizing == Sizing::UnicodeLength ? 1073741823 : 2147483647;
    case Sizing::FractionScale: return FractionPrecision(facts, type.scale);
    case Sizing::PrecisionScale: return type.length;
    case Sizing::Fixed:
    case Sizing::Mantissa: return facts.columnSize;
  }
  return facts.columnSize;
}

int32_t BufferLength(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::PrecisionScale) return type.length + 2;  // digits, sign and point
  if (!IsLengthSized(type.type)) return facts.bufferLength;
  if (type.length >= 0) return LengthBytes(facts, type.length);
  return facts.sizing == Sizing::UnicodeLength ? 2147483646 : 2147483647;
}

std::optional<int32_t> DecimalDigits(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::FractionScale || facts.sizing == Sizing::PrecisionScale) return type.scale;
  return facts.decimalDigits;
}

int32_t StoredLength(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  switch (facts.sizing) {
    case Sizing::UnicodeLength:
    case Sizing::ByteLength: return type.length < 0 ? -1 : LengthBytes(facts, type.length);
    // DATETIME2 keeps 6, 7 or 8 bytes as its scale needs, TIME 3, 4 or 5.
    case Sizing::FractionScale: return facts.maxLength - (type.scale <= 2 ? 2 : type.scale <= 4 ? 1 : 0);
    case Sizing::PrecisionScale:
      return type.length <= 9 ? 5 : type.length <= 19 ? 9 : type.length <= 28 ? 13 : 17;
    case Sizing::Fixed:
    case Sizing::Mantissa: return facts.maxLength;
  }
  return facts.maxLength;
}

int32_t StoredPrecision(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::FractionScale) return FractionPrecision(facts, type.scale);
  if (facts.sizing == Sizing::PrecisionScale) return type.length;
  return facts.precision;
}

int32_t StoredScale(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (facts.sizing == Sizing::FractionScale || facts.sizing == Sizing::PrecisionScale) return type.scale;
  return facts.scale;
}

}  // namespace quillmoor::server
