#include "server/tds/TokenWriter.h"

#include <algorithm>
#include <string>

#include "server/common/Text.h"

namespace quillmoor::tds {

namespace {

using server::ColumnInfo;
using server::Value;

// A column of a base table is described as SQL Server describes one:
// updateable "unknown", the bit FreeTDS reads as writable.
constexpr uint16_t kBaseTableColumn = ColumnFlags::usUpdateableUnknown;

constexpr size_t kMaxMessageChars = 4000;
// COLINFO and TABNAME number tables and columns in one byte.
constexpr size_t kMaxBrowseEntries = 255;
// A token's length field, and a B_VARCHAR's, hold no more than these.
constexpr size_t kMaxTokenLength = 0xFFFF;
constexpr size_t kMaxBVarCharChars = 255;

// "Microsoft SQL Server" is what clients look for to enable SQL Server
// behaviour.
constexpr std::u16string_view kProgramName = u"Microsoft SQL Server";

}  // namespace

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
  e.writeTypeInfo(out_, e, ColumnInfo{});
  e.writeValue(out_, e, value);
}

// UserType: none, in the width of this version.
void TokenWriter::WriteUserType() {
  if (Has72Features(version_))
    out_.U32(0);
  else
    out_.U16(0);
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
    e.writeTypeInfo(out_, e, column);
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

// Rows may carry fewer values than columns; the missing ones are NULL.
const Value kMissingValue;

bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

size_t NullBitmapBytes(size_t count) { return (count + 7) / 8; }

// NBCROW's bitmap of the NULL columns, written at bitmap.
void PutNullBitmap(uint8_t* bitmap, const std::vector<Value>& values, size_t count) {
  std::fill(bitmap, bitmap + NullBitmapBytes(count), uint8_t{0});
  for (size_t i = 0; i < count; ++i)
    if (i >= values.size() || IsNull(values[i])) bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

bool AnyNull(const std::vector<Value>& values, size_t count) {
  if (values.size() < count) return true;
  for (size_t i = 0; i < count; ++i)
    if (IsNull(values[i])) return true;
  return false;
}

}  // namespace

void TokenWriter::Row(const std::vector<ColumnEncoding>& encodings, const std::vector<Value>& values) {
  const size_t count = encodings.size();
  const size_t given = std::min(count, values.size());
  const bool nbcRow = HasNbcRow(version_) && AnyNull(values, count);
  out_.U8(Code(nbcRow ? TokenType::NBCROW : TokenType::ROW));
  if (nbcRow) PutNullBitmap(out_.Grow(NullBitmapBytes(count)), values, count);
  for (size_t i = 0; i < count; ++i) {
    const Value& value = i < given ? values[i] : kMissingValue;
    if (nbcRow && IsNull(value)) continue;
    encodings[i].writeValue(out_, encodings[i], value);
  }
}

}  // namespace quillmoor::tds
