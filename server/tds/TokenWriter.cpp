#include "server/tds/TokenWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "server/tds/Temporal.h"
#include "server/tds/WireCollation.h"
#include "server/common/Text.h"

namespace quillmoor::tds {

namespace {

using server::ColumnInfo;
using server::SqlType;
using server::Value;
using Wire = ColumnEncoding::Wire;

// A column of a base table is described as SQL Server describes one:
// updateable "unknown", the bit FreeTDS reads as writable.
constexpr uint16_t kBaseTableColumn = ColumnFlags::usUpdateableUnknown;

constexpr uint16_t kMaxUnicodeChars = 4000;
constexpr uint16_t kMaxAnsiBytes = 8000;
// The TYPE_INFO lengths SQL Server gives NTEXT and TEXT: the most bytes either holds.
constexpr uint32_t kNTextMaxBytes = 0x7FFFFFFE;
constexpr uint32_t kTextMaxBytes = 0x7FFFFFFF;
constexpr size_t kMaxMessageChars = 4000;
constexpr size_t kDateTime2TextChars = 27;
// The widths of the fixed-size types' values.
constexpr uint8_t kBitBytes = 1;
constexpr uint8_t kDateTimeBytes = 8;
// COLINFO and TABNAME number tables and columns in one byte.
constexpr size_t kMaxBrowseEntries = 255;
// A token's length field, and a B_VARCHAR's, hold no more than these.
constexpr size_t kMaxTokenLength = 0xFFFF;
constexpr size_t kMaxBVarCharChars = 255;

// "Microsoft SQL Server" is what clients look for to enable SQL Server
// behaviour.
constexpr std::u16string_view kProgramName = u"Microsoft SQL Server";

bool IsCharacter(Wire w) {
  return w == Wire::NVarChar || w == Wire::NChar || w == Wire::VarChar || w == Wire::PlpNVarChar ||
         w == Wire::PlpVarChar || w == Wire::NText || w == Wire::Text;
}
bool IsUnicode(Wire w) { return w == Wire::NVarChar || w == Wire::NChar || w == Wire::PlpNVarChar || w == Wire::NText; }

// Any value as UTF-16 text, for a text column whatever the engine put in it.
std::u16string AsUtf16(const Value& value) {
  if (auto* s = std::get_if<std::u16string>(&value)) return *s;
  if (auto* s = std::get_if<std::string>(&value)) return server::FromCodePage(*s);
  if (auto* i = std::get_if<int64_t>(&value)) return server::Widen(std::to_string(*i));
  if (auto* t = std::get_if<server::Timestamp>(&value)) return FormatDateTime2(*t, kMaxTimeScale);
  return {};
}

}  // namespace

ColumnEncoding EncodingFor(const server::TypeDecl& type, TdsVersion version) {
  const bool plp = Has72Features(version);
  switch (type.type) {
    case SqlType::Int:
      return {Wire::IntN, 4, 0};
    case SqlType::BigInt:
      return {Wire::IntN, 8, 0};
    case SqlType::Bit:
      return {Wire::BitN, 1, 0};
    case SqlType::NChar:
      if (type.length > 0 && type.length <= kMaxUnicodeChars)
        return {Wire::NChar, static_cast<uint16_t>(type.length * 2), 0};
      [[fallthrough]];
    case SqlType::NVarChar:
      if (type.length >= 0 && type.length <= kMaxUnicodeChars) {
        const int32_t chars = type.length == 0 ? kMaxUnicodeChars : type.length;
        return {Wire::NVarChar, static_cast<uint16_t>(chars * 2), 0};
      }
      return plp ? ColumnEncoding{Wire::PlpNVarChar, USHORTMAXLEN, 0} : ColumnEncoding{Wire::NText, 0, 0};
    case SqlType::VarChar:
      if (type.length >= 0 && type.length <= kMaxAnsiBytes)
        return {Wire::VarChar, static_cast<uint16_t>(type.length == 0 ? kMaxAnsiBytes : type.length), 0};
      return plp ? ColumnEncoding{Wire::PlpVarChar, USHORTMAXLEN, 0} : ColumnEncoding{Wire::Text, 0, 0};
    case SqlType::DateTime:
      return {Wire::DateTimeN, 8, 0};
    case SqlType::DateTime2: {
      const uint8_t scale = std::min<uint8_t>(type.scale, kMaxTimeScale);
      if (HasDateTime2(version)) return {Wire::DateTime2N, 0, scale};
      // Older clients get the text form, as SQL Server sends it to them.
      return {Wire::NVarChar, static_cast<uint16_t>(kDateTime2TextChars * 2), scale, true};
    }
  }
  return {Wire::IntN, 4, 0};
}

void TokenWriter::LoginAck() {
  out_.U8(Code(TokenType::LOGINACK));
  const size_t length = out_.ReserveU16();
  out_.U8(Code(SqlInterface::SQL_TSQL));
  out_.U32BE(Code(version_));
  out_.BVarChar(kProgramName);
  out_.Raw(kServerVersion.data(), kServerVersion.size());
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));
}

void TokenWriter::EnvChangeText(EnvChangeType type, std::u16string_view newValue, std::u16string_view oldValue) {
  out_.U8(Code(TokenType::ENVCHANGE));
  const size_t length = out_.ReserveU16();
  out_.U8(Code(type));
  out_.BVarChar(newValue);
  out_.BVarChar(oldValue);
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));
}

void TokenWriter::EnvChangeDatabase(std::u16string_view newName, std::u16string_view oldName) {
  EnvChangeText(EnvChangeType::Database, newName, oldName);
}

void TokenWriter::EnvChangeLanguage(std::u16string_view newName, std::u16string_view oldName) {
  EnvChangeText(EnvChangeType::Language, newName, oldName);
}

void TokenWriter::EnvChangePacketSize(uint32_t newSize, uint32_t oldSize) {
  EnvChangeText(EnvChangeType::PacketSize, server::Widen(std::to_string(newSize)), server::Widen(std::to_string(oldSize)));
}

void TokenWriter::EnvChangeCollation() {
  out_.U8(Code(TokenType::ENVCHANGE));
  out_.U16(static_cast<uint16_t>(1 + 1 + kServerCollation.size() + 1));
  out_.U8(Code(EnvChangeType::SqlCollation));
  out_.U8(static_cast<uint8_t>(kServerCollation.size()));
  out_.Raw(kServerCollation.data(), kServerCollation.size());
  out_.U8(0);  // no old value
}

void TokenWriter::EnvChangeTransaction(EnvChangeType type, uint64_t newDescriptor, uint64_t oldDescriptor) {
  out_.U8(Code(TokenType::ENVCHANGE));
  const size_t length = out_.ReserveU16();
  out_.U8(Code(type));
  for (uint64_t descriptor : {newDescriptor, oldDescriptor}) {
    out_.U8(descriptor ? kTransactionDescriptorLength : 0);
    if (descriptor) out_.U64(descriptor);
  }
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));
}

void TokenWriter::Message(const server::Message& message, bool isError) {
  out_.U8(Code(isError ? TokenType::ERROR : TokenType::INFO));
  const size_t length = out_.ReserveU16();
  out_.U32(static_cast<uint32_t>(message.number));
  out_.U8(message.state);
  out_.U8(message.severity);
  out_.UsVarChar(std::u16string_view(message.text).substr(0, kMaxMessageChars));
  out_.BVarChar(serverName_);
  out_.BVarChar(message.procedure);
  if (Has72Features(version_))
    out_.U32(static_cast<uint32_t>(message.line));
  else
    out_.U16(static_cast<uint16_t>(message.line));
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));
}

void TokenWriter::Done(TokenType type, uint16_t status, uint16_t currentCommand, uint64_t rowCount) {
  out_.U8(Code(type));
  out_.U16(status);
  out_.U16(currentCommand);
  if (Has72Features(version_))
    out_.U64(rowCount);
  else
    out_.U32(static_cast<uint32_t>(rowCount));
}

void TokenWriter::ReturnStatus(int32_t status) {
  out_.U8(Code(TokenType::RETURNSTATUS));
  out_.U32(static_cast<uint32_t>(status));
}

void TokenWriter::ReturnValue(uint16_t ordinal, std::u16string_view name, const server::TypeDecl& type,
                              const Value& value) {
  out_.U8(Code(TokenType::RETURNVALUE));
  out_.U16(ordinal);
  out_.BVarChar(name);
  out_.U8(ReturnValueStatus::OutputParameter);
  WriteUserType();
  out_.U16(ColumnFlags::fNullable);
  const ColumnEncoding e = EncodingFor(type, version_);
  WriteTypeInfo(e, ColumnInfo{});
  WriteValue(e, value);
}

// UserType: none, in the width of this version.
void TokenWriter::WriteUserType() {
  if (Has72Features(version_))
    out_.U32(0);
  else
    out_.U16(0);
}

// A text column is described with its own collation (once per result, in its COLMETADATA).
void TokenWriter::WriteCollation(const ColumnInfo& column) {
  const std::array<uint8_t, 5> collation = WireCollation(column.collation);
  out_.Raw(collation.data(), collation.size());
}

void TokenWriter::WriteTypeInfo(const ColumnEncoding& e, const ColumnInfo& column) {
  switch (e.wire) {
    case Wire::IntN:
      out_.U8(Code(DataType::INTNTYPE));
      out_.U8(static_cast<uint8_t>(e.maxBytes));
      return;
    case Wire::BitN:
      out_.U8(Code(DataType::BITNTYPE));
      out_.U8(kBitBytes);
      return;
    case Wire::NVarChar:
    case Wire::PlpNVarChar:
    case Wire::NChar:
    case Wire::VarChar:
    case Wire::PlpVarChar:
      out_.U8(Code(e.wire == Wire::NChar       ? DataType::NCHARTYPE
                   : IsUnicode(e.wire)         ? DataType::NVARCHARTYPE
                                               : DataType::BIGVARCHARTYPE));
      out_.U16(e.maxBytes);
      WriteCollation(column);
      return;
    case Wire::NText:
    case Wire::Text:
      out_.U8(Code(e.wire == Wire::NText ? DataType::NTEXTTYPE : DataType::TEXTTYPE));
      out_.U32(e.wire == Wire::NText ? kNTextMaxBytes : kTextMaxBytes);
      WriteCollation(column);
      out_.UsVarChar(column.baseTable);  // TDS 7.1: the table name as one string
      return;
    case Wire::DateTimeN:
      out_.U8(Code(DataType::DATETIMNTYPE));
      out_.U8(kDateTimeBytes);
      return;
    case Wire::DateTime2N:
      out_.U8(Code(DataType::DATETIME2NTYPE));
      out_.U8(e.scale);
      return;
  }
}

std::vector<ColumnEncoding> TokenWriter::ColMetadata(const std::vector<ColumnInfo>& columns, bool browse) {
  std::vector<ColumnEncoding> encodings;
  encodings.reserve(columns.size());
  out_.U8(Code(TokenType::COLMETADATA));
  out_.U16(static_cast<uint16_t>(columns.size()));
  for (const ColumnInfo& column : columns) {
    const ColumnEncoding e = EncodingFor(column.type, version_);
    encodings.push_back(e);
    WriteUserType();
    uint16_t flags = 0;
    if (column.nullable) flags |= ColumnFlags::fNullable;
    if (column.identity) flags |= ColumnFlags::fIdentity;
    if (!column.baseTable.empty() && !column.identity) flags |= kBaseTableColumn;
    if (browse && column.key && Has72Features(version_)) flags |= ColumnFlags::fKey;
    out_.U16(flags);
    WriteTypeInfo(e, column);
    out_.BVarChar(column.name);
  }
  return encodings;
}

void TokenWriter::BrowseInfo(const std::vector<ColumnInfo>& columns) {
  if (columns.empty() || columns.size() > kMaxBrowseEntries) return;
  std::vector<std::u16string> tables;
  std::vector<uint8_t> tableOf(columns.size(), 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& table = columns[i].baseTable;
    if (table.empty()) continue;
    auto found = std::find(tables.begin(), tables.end(), table);
    if (found == tables.end()) {
      if (tables.size() == kMaxBrowseEntries) continue;
      tables.push_back(table);
      found = tables.end() - 1;
    }
    tableOf[i] = static_cast<uint8_t>(found - tables.begin() + 1);
  }
  if (tables.empty()) return;
  // Both tokens have 16-bit lengths: many long names must not wrap them. The
  // table names are left out altogether beyond it, the base column names
  // (which only repeat what COLMETADATA says) beyond theirs.
  size_t tableBytes = 0, nameBytes = 0;
  for (const auto& table : tables) tableBytes += 3 + 2 * std::min<size_t>(table.size(), kMaxTokenLength);
  for (size_t i = 0; i < columns.size(); ++i)
    if (tableOf[i] && !columns[i].baseColumn.empty())
      nameBytes += 1 + 2 * std::min<size_t>(columns[i].baseColumn.size(), kMaxBVarCharChars);
  if (tableBytes > kMaxTokenLength) return;
  const bool withNames = 3 * columns.size() + nameBytes <= kMaxTokenLength;

  out_.U8(Code(TokenType::TABNAME));
  size_t length = out_.ReserveU16();
  for (const auto& table : tables) {
    out_.U8(1);  // one name part
    out_.UsVarChar(table);
  }
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));

  out_.U8(Code(TokenType::COLINFO));
  length = out_.ReserveU16();
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& column = columns[i];
    // The base name goes along even when it equals the column's: FreeTDS
    // gives clients a base column name only from here.
    const bool differentName = withNames && tableOf[i] && !column.baseColumn.empty();
    uint8_t status = 0;
    if (!tableOf[i]) status |= ColInfoStatus::EXPRESSION;
    if (tableOf[i] && column.key) status |= ColInfoStatus::KEY;
    if (differentName) status |= ColInfoStatus::DIFFERENT_NAME;
    out_.U8(static_cast<uint8_t>(i + 1));
    out_.U8(tableOf[i]);
    out_.U8(status);
    if (differentName) out_.BVarChar(column.baseColumn);
  }
  out_.PatchU16(length, static_cast<uint16_t>(out_.Size() - length - 2));
}

namespace {

// The bytes of a text value as its column carries them: UTF-16LE for the N
// types, code page 1252 for VARCHAR.
std::vector<uint8_t> CharacterBytes(const ColumnEncoding& e, const Value& value) {
  if (e.dateTime2AsText || IsUnicode(e.wire)) {
    const auto* t = std::get_if<server::Timestamp>(&value);
    ByteWriter w;
    w.Utf16(e.dateTime2AsText && t ? FormatDateTime2(*t, e.scale) : AsUtf16(value));
    return std::move(w.Bytes());
  }
  const auto* s = std::get_if<std::string>(&value);
  const std::string text = s ? *s : server::ToCodePage(AsUtf16(value));
  return {text.begin(), text.end()};
}

// The most a value of a fixed-width wire (IntN, BitN, DATETIME, DATETIME2) takes.
constexpr size_t kMaxFixedValueBytes = 9;

bool IsFixedWidth(Wire w) { return w == Wire::IntN || w == Wire::BitN || w == Wire::DateTimeN || w == Wire::DateTime2N; }

// The low width (at most 8) bytes of v, least significant first.
uint8_t* PutLittleEndian(uint8_t* p, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  return p;
}

// A value of a fixed-width wire, its length byte first, written at p; NULL
// (or a value of no use to the column) is the length 0. Returns the end.
uint8_t* PutFixedWidth(uint8_t* p, const ColumnEncoding& e, const Value& value) {
  const auto* integer = std::get_if<int64_t>(&value);
  const auto* time = std::get_if<server::Timestamp>(&value);
  const bool temporal = e.wire == Wire::DateTimeN || e.wire == Wire::DateTime2N;
  if (temporal ? !time : !integer) {
    *p++ = GEN_NULL;
    return p;
  }
  switch (e.wire) {
    case Wire::IntN:
    case Wire::BitN:
      *p++ = static_cast<uint8_t>(e.maxBytes);
      return PutLittleEndian(p, static_cast<uint64_t>(e.wire == Wire::BitN ? (*integer != 0) : *integer), e.maxBytes);
    case Wire::DateTimeN: {
      const DateTimeWire wire = ToDateTime(*time);
      *p++ = kDateTimeBytes;
      p = PutLittleEndian(p, static_cast<uint32_t>(wire.days), 4);
      return PutLittleEndian(p, wire.ticks300, 4);
    }
    case Wire::DateTime2N: {
      const int timeLength = TimeLength(e.scale);
      *p++ = static_cast<uint8_t>(timeLength + kDateBytes);
      p = PutLittleEndian(p, ScaledTime(*time, e.scale), static_cast<size_t>(timeLength));
      return PutLittleEndian(p, static_cast<uint32_t>(time->days), kDateBytes);
    }
    default:
      return p;
  }
}

// A UTF-16 text in an NVARCHAR or NCHAR column, the common case: the value
// goes into the packet as it stands. Null when value is no such text.
const std::u16string* PlainWideText(const ColumnEncoding& e, const Value& value) {
  if ((e.wire != Wire::NVarChar && e.wire != Wire::NChar) || e.dateTime2AsText) return nullptr;
  return std::get_if<std::u16string>(&value);
}

size_t WideTextBytes(const ColumnEncoding& e, const std::u16string& text) {
  return std::min<size_t>(text.size(), e.maxBytes / 2) * 2;
}

uint8_t* PutWideText(uint8_t* p, const ColumnEncoding& e, const std::u16string& text) {
  static_assert(std::endian::native == std::endian::little, "the wire carries UTF-16LE");
  const size_t bytes = WideTextBytes(e, text);
  p = PutLittleEndian(p, bytes, 2);
  std::memcpy(p, text.data(), bytes);
  return p + bytes;
}

}  // namespace

void TokenWriter::WriteCharacterValue(const ColumnEncoding& e, const Value& value) {
  if (const std::u16string* wide = PlainWideText(e, value)) {
    std::vector<uint8_t>& bytes = out_.Bytes();
    const size_t at = bytes.size();
    bytes.resize(at + 2 + WideTextBytes(e, *wide));
    PutWideText(bytes.data() + at, e, *wide);
    return;
  }
  const bool null = std::holds_alternative<std::monostate>(value);
  const std::vector<uint8_t> bytes = null ? std::vector<uint8_t>{} : CharacterBytes(e, value);
  if (e.wire == Wire::PlpNVarChar || e.wire == Wire::PlpVarChar) {
    // PLP: the total length, the value as one chunk, a zero terminator.
    out_.U64(null ? PLP_NULL : bytes.size());
    if (null) return;
    if (!bytes.empty()) {
      out_.U32(static_cast<uint32_t>(bytes.size()));
      out_.Raw(bytes.data(), bytes.size());
    }
    out_.U32(PLP_TERMINATOR);
  } else if (e.wire == Wire::NText || e.wire == Wire::Text) {
    // A text pointer and timestamp (no client of ours uses them), then the data.
    if (null) {
      out_.U8(GEN_NULL);  // no text pointer
      return;
    }
    const uint8_t textPointerAndTimestamp[TEXTPTR_LEN + kTextTimestampLength] = {};
    out_.U8(TEXTPTR_LEN);
    out_.Raw(textPointerAndTimestamp, sizeof textPointerAndTimestamp);
    out_.U32(static_cast<uint32_t>(bytes.size()));
    out_.Raw(bytes.data(), bytes.size());
  } else {
    if (null) {
      out_.U16(CHARBIN_NULL);
      return;
    }
    // A value longer than its column would break the client's buffers.
    size_t size = std::min<size_t>(bytes.size(), e.maxBytes);
    if (IsUnicode(e.wire)) size &= ~size_t{1};
    out_.U16(static_cast<uint16_t>(size));
    out_.Raw(bytes.data(), size);
  }
}

void TokenWriter::WriteValue(const ColumnEncoding& e, const Value& value) {
  if (IsCharacter(e.wire)) return WriteCharacterValue(e, value);
  if (!IsFixedWidth(e.wire)) return;
  uint8_t encoded[kMaxFixedValueBytes];
  out_.Raw(encoded, static_cast<size_t>(PutFixedWidth(encoded, e, value) - encoded));
}

namespace {

// Rows may carry fewer values than columns; the missing ones are NULL.
const Value& ValueAt(const std::vector<Value>& values, size_t i) {
  static const Value kNullValue;
  return i < values.size() ? values[i] : kNullValue;
}

bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

size_t NullBitmapBytes(size_t count) { return (count + 7) / 8; }

// NBCROW's bitmap of the NULL columns, written at bitmap.
void PutNullBitmap(uint8_t* bitmap, const std::vector<Value>& values, size_t count) {
  std::fill(bitmap, bitmap + NullBitmapBytes(count), uint8_t{0});
  for (size_t i = 0; i < count; ++i)
    if (IsNull(ValueAt(values, i))) bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

}  // namespace

void TokenWriter::Row(const std::vector<ColumnEncoding>& encodings, const std::vector<Value>& values) {
  const size_t count = encodings.size();
  bool anyNull = false;
  for (size_t i = 0; i < count; ++i) anyNull |= IsNull(ValueAt(values, i));
  const bool nbcRow = anyNull && HasNbcRow(version_);
  if (WriteDirectRow(encodings, values, nbcRow)) return;
  if (nbcRow) {
    // NBCROW: the bitmap of the NULL columns, then only the others.
    out_.U8(Code(TokenType::NBCROW));
    std::vector<uint8_t> bitmap(NullBitmapBytes(count));
    PutNullBitmap(bitmap.data(), values, count);
    out_.Raw(bitmap.data(), bitmap.size());
    for (size_t i = 0; i < count; ++i)
      if (!IsNull(ValueAt(values, i))) WriteValue(encodings[i], ValueAt(values, i));
    return;
  }
  out_.U8(Code(TokenType::ROW));
  for (size_t i = 0; i < count; ++i) WriteValue(encodings[i], ValueAt(values, i));
}

// A row of integers, date-times and plain UTF-16 texts (the rows of a table
// read) is encoded through a pointer into room made once for the whole row,
// rather than field by field through the growing buffer. False, with nothing
// written, when a column needs the general path.
bool TokenWriter::WriteDirectRow(const std::vector<ColumnEncoding>& encodings, const std::vector<Value>& values,
                                 bool nbcRow) {
  const size_t count = encodings.size();
  size_t room = 1 + (nbcRow ? NullBitmapBytes(count) : 0);
  for (size_t i = 0; i < count; ++i) {
    const ColumnEncoding& e = encodings[i];
    const Value& value = ValueAt(values, i);
    if (nbcRow && IsNull(value)) continue;
    if (IsFixedWidth(e.wire)) room += kMaxFixedValueBytes;
    else if (const std::u16string* wide = PlainWideText(e, value)) room += 2 + WideTextBytes(e, *wide);
    else return false;
  }
  std::vector<uint8_t>& bytes = out_.Bytes();
  const size_t start = bytes.size();
  bytes.resize(start + room);
  uint8_t* p = bytes.data() + start;
  *p++ = Code(nbcRow ? TokenType::NBCROW : TokenType::ROW);
  if (nbcRow) {
    PutNullBitmap(p, values, count);
    p += NullBitmapBytes(count);
  }
  for (size_t i = 0; i < count; ++i) {
    const ColumnEncoding& e = encodings[i];
    const Value& value = ValueAt(values, i);
    if (nbcRow && IsNull(value)) continue;
    if (const std::u16string* wide = PlainWideText(e, value)) p = PutWideText(p, e, *wide);
    else p = PutFixedWidth(p, e, value);
  }
  bytes.resize(static_cast<size_t>(p - bytes.data()));
  return true;
}

}  // namespace quillmoor::tds
