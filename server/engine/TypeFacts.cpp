#include "server/engine/TypeFacts.h"

#include <array>
#include <stdexcept>

#include "server/engine/Convert.h"

namespace quillmoor::server {

namespace {

constexpr int16_t kPredicateBasic = 2;
constexpr int16_t kSearchable = 3;
constexpr int16_t kSqlDateTime = 9;
constexpr int16_t kSqlWVarChar = -9;

// The rows SQL Server's catalogue gives for these types, in SQLGetTypeInfo's
// order: by ODBC code, and among the date-time types the one that keeps the
// most of a value first, so that a client that takes the first row for
// SQL_TYPE_TIMESTAMP sends seven fraction digits.
constexpr std::array<TypeFacts, 8> kTypes = {{
    {SqlType::NVarChar, -9, -9, -9, 4000, u"N'", u"'", u"max length", false, kSearchable, std::nullopt, false,
     std::nullopt, std::nullopt, -9, std::nullopt, std::nullopt, 0, 231, 8000, 0, 0, u"UNICODE"},
    {SqlType::NChar, -8, -8, -8, 4000, u"N'", u"'", u"length", false, kSearchable, std::nullopt, false,
     std::nullopt, std::nullopt, -8, std::nullopt, std::nullopt, 0, 239, 8000, 0, 0, u"UNICODE"},
    {SqlType::Bit, -7, -7, -7, 1, nullptr, nullptr, nullptr, false, kPredicateBasic, std::nullopt, false,
     std::nullopt, std::nullopt, -7, std::nullopt, std::nullopt, 16, 104, 1, 1, 0, nullptr},
    {SqlType::BigInt, -5, -5, -5, 19, nullptr, nullptr, nullptr, false, kPredicateBasic, 0, true, 0, 0, -5,
     std::nullopt, 10, 0, 127, 8, 19, 0, nullptr},
    {SqlType::Int, 4, 4, 4, 10, nullptr, nullptr, nullptr, false, kPredicateBasic, 0, true, 0, 0, 4, std::nullopt,
     10, 7, 56, 4, 10, 0, nullptr},
    {SqlType::VarChar, 12, 12, 12, 8000, u"'", u"'", u"max length", false, kSearchable, std::nullopt, false,
     std::nullopt, std::nullopt, 12, std::nullopt, std::nullopt, 2, 167, 8000, 0, 0, u"iso_1"},
    {SqlType::DateTime2, 93, 11, kSqlWVarChar, 27, u"'", u"'", u"scale", false, kSearchable, std::nullopt, false, 0,
     7, kSqlDateTime, 3, std::nullopt, 0, 42, 8, 27, 7, nullptr},
    {SqlType::DateTime, 93, 11, 93, 23, u"'", u"'", nullptr, false, kSearchable, std::nullopt, false, 3, 3,
     kSqlDateTime, 3, std::nullopt, 12, 61, 8, 23, 3, nullptr},
}};

}  // namespace

std::span<const TypeFacts> AllTypeFacts() { return kTypes; }

const TypeFacts& FactsOf(SqlType type) {
  for (const TypeFacts& facts : kTypes)
    if (facts.type == type) return facts;
  throw std::logic_error("a type without catalogue facts");
}

namespace {

bool IsUnicode(SqlType type) { return type == SqlType::NVarChar || type == SqlType::NChar; }

// The characters of yyyy-mm-dd hh:mm:ss and the fraction the scale keeps.
int32_t DateTime2Precision(uint8_t scale) { return 19 + (scale ? 1 + scale : 0); }

}  // namespace

int32_t ColumnSize(const TypeDecl& type) {
  if (IsText(type.type)) {
    if (type.length >= 0) return type.length;
    return IsUnicode(type.type) ? 1073741823 : 2147483647;
  }
  if (type.type == SqlType::DateTime2) return DateTime2Precision(type.scale);
  return FactsOf(type.type).columnSize;
}

int32_t BufferLength(const TypeDecl& type) {
  if (IsText(type.type)) {
    if (type.length < 0) return IsUnicode(type.type) ? 2147483646 : 2147483647;
    return IsUnicode(type.type) ? 2 * type.length : type.length;
  }
  if (IsTimestamp(type.type)) return 16;  // SQL_TIMESTAMP_STRUCT
  return FactsOf(type.type).maxLength;
}

std::optional<int32_t> DecimalDigits(const TypeDecl& type) {
  if (type.type == SqlType::DateTime2) return type.scale;
  if (type.type == SqlType::DateTime) return 3;
  if (type.type == SqlType::Int || type.type == SqlType::BigInt) return 0;
  return std::nullopt;
}

int32_t StoredLength(const TypeDecl& type) {
  if (IsText(type.type)) {
    if (type.length < 0) return -1;
    return IsUnicode(type.type) ? 2 * type.length : type.length;
  }
  // DATETIME2 keeps 6, 7 or 8 bytes as its scale needs.
  if (type.type == SqlType::DateTime2) return type.scale <= 2 ? 6 : type.scale <= 4 ? 7 : 8;
  return FactsOf(type.type).maxLength;
}

int32_t StoredPrecision(const TypeDecl& type) {
  if (type.type == SqlType::DateTime2) return DateTime2Precision(type.scale);
  return FactsOf(type.type).precision;
}

int32_t StoredScale(const TypeDecl& type) {
  if (type.type == SqlType::DateTime2) return type.scale;
  return FactsOf(type.type).scale;
}

}  // namespace quillmoor::server
