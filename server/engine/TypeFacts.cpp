#include "server/engine/TypeFacts.h"

#include <array>
#include <stdexcept>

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
    {SqlType::NVarChar, Sizing::UnicodeLength, -9, -9, -9, 4000, u"N'", u"'", u"max length", false, kSearchable,
     std::nullopt, false, std::nullopt, std::nullopt, -9, std::nullopt, std::nullopt, 0, std::nullopt, 0, 231, 8000, 0,
     0, u"UNICODE"},
    {SqlType::NChar, Sizing::UnicodeLength, -8, -8, -8, 4000, u"N'", u"'", u"length", false, kSearchable, std::nullopt,
     false, std::nullopt, std::nullopt, -8, std::nullopt, std::nullopt, 0, std::nullopt, 0, 239, 8000, 0, 0, u"UNICODE"},
    {SqlType::Bit, Sizing::Fixed, -7, -7, -7, 1, nullptr, nullptr, nullptr, false, kPredicateBasic, std::nullopt, false,
     std::nullopt, std::nullopt, -7, std::nullopt, std::nullopt, 1, std::nullopt, 16, 104, 1, 1, 0, nullptr},
    {SqlType::BigInt, Sizing::Fixed, -5, -5, -5, 19, nullptr, nullptr, nullptr, false, kPredicateBasic, 0, true, 0, 0,
     -5, std::nullopt, 10, 8, 0, 0, 127, 8, 19, 0, nullptr},
    {SqlType::Int, Sizing::Fixed, 4, 4, 4, 10, nullptr, nullptr, nullptr, false, kPredicateBasic, 0, true, 0, 0, 4,
     std::nullopt, 10, 4, 0, 7, 56, 4, 10, 0, nullptr},
    {SqlType::VarChar, Sizing::ByteLength, 12, 12, 12, 8000, u"'", u"'", u"max length", false, kSearchable,
     std::nullopt, false, std::nullopt, std::nullopt, 12, std::nullopt, std::nullopt, 0, std::nullopt, 2, 167, 8000, 0,
     0, u"iso_1"},
    {SqlType::DateTime2, Sizing::FractionScale, 93, 11, kSqlWVarChar, 27, u"'", u"'", u"scale", false, kSearchable,
     std::nullopt, false, 0, 7, kSqlDateTime, 3, std::nullopt, 16, std::nullopt, 0, 42, 8, 27, 7, nullptr},
    {SqlType::DateTime, Sizing::Fixed, 93, 11, 93, 23, u"'", u"'", nullptr, false, kSearchable, std::nullopt, false, 3,
     3, kSqlDateTime, 3, std::nullopt, 16, 3, 12, 61, 8, 23, 3, nullptr},
}};

}  // namespace

std::span<const TypeFacts> AllTypeFacts() { return kTypes; }

const TypeFacts& FactsOf(SqlType type) {
  for (const TypeFacts& facts : kTypes)
    if (facts.type == type) return facts;
  throw std::logic_error("a type without catalogue facts");
}

namespace {

bool IsLength(Sizing sizing) { return sizing == Sizing::UnicodeLength || sizing == Sizing::ByteLength; }

// The characters of yyyy-mm-dd hh:mm:ss and the fraction the scale keeps.
int32_t FractionPrecision(uint8_t scale) { return 19 + (scale ? 1 + scale : 0); }

// Bytes of a length-sized value: two per UTF-16 code unit, one per byte.
int32_t LengthBytes(const TypeFacts& facts, int32_t length) {
  return facts.sizing == Sizing::UnicodeLength ? 2 * length : length;
}

}  // namespace

int32_t ColumnSize(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (IsLength(facts.sizing)) {
    if (type.length >= 0) return type.length;
    return facts.sizing == Sizing::UnicodeLength ? 1073741823 : 2147483647;
  }
  if (facts.sizing == Sizing::FractionScale) return FractionPrecision(type.scale);
  return facts.columnSize;
}

int32_t BufferLength(const TypeDecl& type) {
  const TypeFacts& facts = FactsOf(type.type);
  if (!IsLength(facts.sizing)) return facts.bufferLength;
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
  if (IsLength(facts.sizing)) return type.length < 0 ? -1 : LengthBytes(facts, type.length);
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
