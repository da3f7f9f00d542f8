#include "bench/server/TdsResponseParser.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/common/DateTime.h"
#include "server/common/Text.h"
#include "server/tds/ByteReader.h"
#include "server/tds/TdsProtocol.h"
#include "server/tds/Temporal.h"

namespace quillmoor::bench {

namespace {

using tds::ByteReader;
using tds::Code;
using tds::DataType;
using tds::TokenType;

// NVARCHAR values are copied as they come: UTF-16LE is this machine's order.
static_assert(std::endian::native == std::endian::little);

struct Column;
// Decodes one value of column into cell; false for a NULL.
using ReadValue = bool (*)(ByteReader& in, const Column& column, std::u16string& cell);

struct Column {
  ReadValue read = nullptr;
  uint8_t scale = 0;  // DATETIME2's
};

[[noreturn]] void Refuse(const std::string& what) { throw std::runtime_error("the lean TDS client " + what); }

std::string Hex(uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

// INTN: a length of 0 (NULL), 1 (TINYINT, unsigned), 2, 4 or 8 bytes.
bool ReadIntN(ByteReader& in, const Column&, std::u16string& cell) {
  const uint8_t length = in.U8();
  if (length == tds::GEN_NULL) return false;
  const uint64_t raw = in.UnsignedLE(length);
  switch (length) {
    case 1: AppendInteger(cell, static_cast<int64_t>(raw)); break;
    case 2: AppendInteger(cell, static_cast<int16_t>(raw)); break;
    case 4: AppendInteger(cell, static_cast<int32_t>(raw)); break;
    case 8: AppendInteger(cell, static_cast<int64_t>(raw)); break;
    default: Refuse("read an INTN value of " + std::to_string(length) + " bytes");
  }
  return true;
}

// DATETIMN: DATETIME (days since 1900 and 1/300 s) or SMALLDATETIME (days
// since 1900 and minutes) in 8 or 4 bytes.
bool ReadDateTimeN(ByteReader& in, const Column&, std::u16string& cell) {
  const uint8_t length = in.U8();
  if (length == tds::GEN_NULL) return false;
  tds::DateTimeWire wire;
  if (length == 8) {
    wire.days = static_cast<int32_t>(in.U32());
    wire.ticks300 = in.U32();
  } else if (length == 4) {
    wire.days = in.U16();
    wire.ticks300 = uint32_t{in.U16()} * 60 * 300;
  } else {
    Refuse("read a DATETIMN value of " + std::to_string(length) + " bytes");
  }
  AppendTimestamp(cell, server::TotalTicks(tds::FromDateTime(wire)));
  return true;
}

// DATETIME2N: the time in 10^-scale seconds, then three bytes of days.
bool ReadDateTime2N(ByteReader& in, const Column& column, std::u16string& cell) {
  const uint8_t length = in.U8();
  if (length == tds::GEN_NULL) return false;
  const int timeBytes = tds::TimeLength(column.scale);
  if (length != timeBytes + tds::kDateBytes) Refuse("read a DATETIME2 value of " + std::to_string(length) + " bytes");
  const uint64_t time = in.UnsignedLE(static_cast<size_t>(timeBytes));
  const auto days = static_cast<uint32_t>(in.UnsignedLE(tds::kDateBytes));
  AppendTimestamp(cell, server::TotalTicks(tds::FromDateTime2(time, days, column.scale)));
  return true;
}

// NVARCHAR and NCHAR: a byte count (CHARBIN_NULL for NULL), then UTF-16LE.
bool ReadNVarChar(ByteReader& in, const Column&, std::u16string& cell) {
  const uint16_t bytes = in.U16();
  if (bytes == tds::CHARBIN_NULL) return false;
  if (bytes % 2) Refuse("read a Unicode text of an odd " + std::to_string(bytes) + " bytes");
  const auto raw = in.Take(bytes);
  cell.resize(bytes / 2);
  std::memcpy(cell.data(), raw.data(), bytes);
  return true;
}

// A column's TYPE_INFO, and the decoder of its values.
Column ReadTypeInfo(ByteReader& in) {
  const uint8_t type = in.U8();
  Column column;
  if (type == Code(DataType::INTNTYPE)) {
    in.U8();  // the largest length
    column.read = ReadIntN;
  } else if (type == Code(DataType::DATETIMNTYPE)) {
    in.U8();
    column.read = ReadDateTimeN;
  } else if (type == Code(DataType::DATETIME2NTYPE)) {
    column.scale = in.U8();
    if (column.scale > tds::kMaxTimeScale) Refuse("read a DATETIME2 of scale " + std::to_string(column.scale));
    column.read = ReadDateTime2N;
  } else if (type == Code(DataType::NVARCHARTYPE) || type == Code(DataType::NCHARTYPE)) {
    if (in.U16() == tds::USHORTMAXLEN) Refuse("reads no NVARCHAR(MAX)");
    in.Skip(tds::kCollationLength);
    column.read = ReadNVarChar;
  } else {
    Refuse("reads no values of type " + Hex(type));
  }
  return column;
}

// COLMETADATA after its token byte (TDS 7.2 on: a four-byte UserType).
std::vector<Column> ReadColumns(ByteReader& in) {
  const uint16_t count = in.U16();
  std::vector<Column> columns;
  if (count == tds::NoMetaData) return columns;
  columns.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    in.U32();  // UserType
    in.U16();  // Flags
    columns.push_back(ReadTypeInfo(in));
    in.Skip(size_t{in.U8()} * 2);  // ColName
  }
  return columns;
}

// ERROR after its token byte: fails the read with the server's message.
[[noreturn]] void RefuseError(ByteReader& in) {
  ByteReader token(in.Take(in.U16()));
  const uint32_t number = token.U32();
  token.Skip(2);  // state, class
  const std::u16string text = token.UsVarChar();
  Refuse("was answered with error " + std::to_string(number) + ": " + server::ToUtf8(text).value_or("?"));
}

// ENVCHANGE after its token byte: the packet size it grants, if it is one.
void ReadEnvChange(ByteReader& in, ParsedResponse& parsed) {
  ByteReader token(in.Take(in.U16()));
  if (token.U8() != Code(tds::EnvChangeType::PacketSize)) return;
  const std::optional<std::string> digits = server::ToUtf8(token.BVarChar());
  uint32_t size = 0;
  if (!digits || std::from_chars(digits->data(), digits->data() + digits->size(), size).ec != std::errc())
    Refuse("read a packet size that is not a number");
  parsed.packetSize = size;
}

// The rows and cells of one result, between its COLMETADATA and its DONE.
class ResultReader {
 public:
  ResultReader(ParsedResponse& parsed, Cells* keep) : parsed_(parsed), keep_(keep) {}

  void Start(ByteReader& in) {
    columns_ = ReadColumns(in);
    rows_ = 0;
    if (keep_) keep_->SetColumns(columns_.size());
  }

  // ROW, or NBCROW with its bitmap of NULL columns first.
  void Row(ByteReader& in, bool nullBitmap) {
    std::span<const uint8_t> nulls;
    if (nullBitmap) nulls = in.Take((columns_.size() + 7) / 8);
    for (size_t i = 0; i < columns_.size(); ++i) {
      cell_.clear();
      const bool null = nullBitmap && (nulls[i / 8] >> (i % 8) & 1);
      const bool value = !null && columns_[i].read(in, columns_[i], cell_);
      parsed_.totals.codeUnits += static_cast<int64_t>(cell_.size());
      if (keep_) keep_->Add(cell_, !value);
    }
    ++rows_;
    ++parsed_.totals.rows;
  }

  // DONE, DONEPROC or DONEINPROC after its token byte; true when it is the
  // response's last.
  bool Done(ByteReader& in) {
    const uint16_t status = in.U16();
    in.U16();  // CurCmd
    const auto count = static_cast<int64_t>(in.U64());
    if (status & tds::DoneStatus::DONE_ERROR) Refuse("read a DONE that reports an error");
    if (status & tds::DoneStatus::DONE_COUNT) {
      if (count != rows_)
        Refuse("read " + std::to_string(rows_) + " rows, but their DONE counts " + std::to_string(count));
      parsed_.countedRows = count;
    }
    rows_ = 0;
    return !(status & tds::DoneStatus::DONE_MORE);
  }

 private:
  ParsedResponse& parsed_;
  Cells* keep_;
  std::vector<Column> columns_;
  int64_t rows_ = 0;
  std::u16string cell_;
};

}  // namespace

ParsedResponse ParseResponse(std::span<const uint8_t> payload, Cells* keep) {
  ParsedResponse parsed;
  ResultReader result(parsed, keep);
  ByteReader in(payload);
  while (!in.AtEnd()) {
    const uint8_t token = in.U8();
    switch (static_cast<TokenType>(token)) {
      case TokenType::COLMETADATA: result.Start(in); break;
      case TokenType::ROW: result.Row(in, false); break;
      case TokenType::NBCROW: result.Row(in, true); break;
      case TokenType::DONE:
      case TokenType::DONEPROC:
      case TokenType::DONEINPROC:
        if (result.Done(in)) {
          if (!in.AtEnd()) Refuse("read bytes after the response's final DONE");
          return parsed;
        }
        break;
      case TokenType::ERROR: RefuseError(in);
      case TokenType::ENVCHANGE: ReadEnvChange(in, parsed); break;
      case TokenType::LOGINACK:
        parsed.loginAccepted = true;
        in.Skip(in.U16());
        break;
      case TokenType::INFO:
      case TokenType::ORDER:
      case TokenType::TABNAME:
      case TokenType::COLINFO: in.Skip(in.U16()); break;
      case TokenType::RETURNSTATUS: in.U32(); break;
      default: Refuse("reads no token " + Hex(token));
    }
  }
  Refuse("read a response without its final DONE");
}

}  // namespace quillmoor::bench
