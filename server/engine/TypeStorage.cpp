// How SQLite keeps the values of each storage class of the type table.
#include <cstring>

#include "server/common/DateTime.h"
#include "server/engine/Convert.h"
#include "server/engine/Decimal.h"
#include "server/engine/Schema.h"
#include "server/common/Text.h"
#include "server/engine/TypeStorage.h"

namespace quillmoor::server {

const char* StoredDeclaration(SqlType type) {
  switch (FactsOf(type).storage) {
    case Storage::Integer:
    case Storage::Ticks:
      return " INTEGER";
    case Storage::Real:
      return " REAL";
    case Storage::Utf16:
    case Storage::CodePageText:
    case Storage::Bytes:
    case Storage::Decimal:
    case Storage::Guid:
      return " BLOB";
  }
  return " BLOB";
}

namespace {

// An exact number as 16 big-endian bytes of its unscaled value with the
// sign bit flipped, then its scale: memcmp orders the values of a column
// (one scale) as the numbers they are.
constexpr size_t kDecimalBytes = 17;

void BindDecimal(SqliteStatement& statement, int index, const Decimal& d) {
  uint8_t key[kDecimalBytes];
  auto bits = static_cast<unsigned __int128>(d.unscaled) ^ (static_cast<unsigned __int128>(1) << 127);
  for (int i = 15; i >= 0; --i) {
    key[i] = static_cast<uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  key[16] = d.scale;
  statement.BindBlob(index, key, sizeof key);
}

Decimal ReadDecimal(sqlite3_value* cell) {
  const auto* key = static_cast<const uint8_t*>(sqlite3_value_blob(cell));
  if (static_cast<size_t>(sqlite3_value_bytes(cell)) != kDecimalBytes) return Decimal{};
  unsigned __int128 bits = 0;
  for (int i = 0; i < 16; ++i) bits = bits << 8 | key[i];
  bits ^= static_cast<unsigned __int128>(1) << 127;
  return Decimal{static_cast<__int128>(bits), key[16]};
}

// A UNIQUEIDENTIFIER's bytes in the order SQL Server compares them, so that
// SQLite's byte order is SQL Server's.
void BindGuid(SqliteStatement& statement, int index, const Guid& g) {
  uint8_t key[16];
  const auto& order = GuidSortOrder();
  for (size_t i = 0; i < 16; ++i) key[i] = g.bytes[static_cast<size_t>(order[i])];
  statement.BindBlob(index, key, sizeof key);
}

Guid ReadGuid(sqlite3_value* cell) {
  Guid g;
  if (sqlite3_value_bytes(cell) != 16) return g;
  const auto* key = static_cast<const uint8_t*>(sqlite3_value_blob(cell));
  const auto& order = GuidSortOrder();
  for (size_t i = 0; i < 16; ++i) g.bytes[static_cast<size_t>(order[i])] = key[i];
  return g;
}

}  // namespace

void BindStored(SqliteStatement& statement, int index, const Value& value) {
  if (auto* n = std::get_if<int64_t>(&value)) {
    statement.BindInt(index, *n);
  } else if (auto* w = std::get_if<std::u16string>(&value)) {
    BindUtf16(statement, index, *w);
  } else if (auto* s = std::get_if<std::string>(&value)) {
    BindUtf16(statement, index, FromCodePage(*s));
  } else if (auto* t = std::get_if<Timestamp>(&value)) {
    statement.BindInt(index, TotalTicks(*t));
  } else if (auto* x = std::get_if<double>(&value)) {
    statement.BindDouble(index, *x);
  } else if (auto* d = std::get_if<Decimal>(&value)) {
    BindDecimal(statement, index, *d);
  } else if (auto* b = std::get_if<Bytes>(&value)) {
    statement.BindBlob(index, b->data(), b->size());
  } else if (auto* g = std::get_if<Guid>(&value)) {
    BindGuid(statement, index, *g);
  } else {
    statement.BindNull(index);
  }
}

namespace {

// The UTF-16 code units of a BLOB cell into text, reusing its buffer;
// inlined, like ReadCell below, into the loop over a row's cells.
[[gnu::always_inline]] inline void ReadUtf16(sqlite3_value* cell, std::u16string& text) {
  const void* data = sqlite3_value_blob(cell);
  size_t units = static_cast<size_t>(sqlite3_value_bytes(cell)) / sizeof(char16_t);
  text.resize(units);
  if (units) std::memcpy(text.data(), data, units * sizeof(char16_t));
}

void NumberFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (sqlite3_value_type(v) != SQLITE_BLOB || static_cast<size_t>(sqlite3_value_bytes(v)) != kDecimalBytes) {
    sqlite3_result_value(context, v);
    return;
  }
  sqlite3_result_double(context, DecimalToDouble(ReadDecimal(v)));
}

}  // namespace

void RegisterNumberFunction(sqlite3* db) {
  sqlite3_create_function(db, "qm_number", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                          NumberFunction, nullptr, nullptr);
}

namespace {

// The cell is read through its sqlite3_value: each sqlite3_column_* call
// would check the statement and its error state again (the connection is
// this session's alone, so the value needs no mutex). Inlined into
// StoredRowReader's loop over a row's cells, which GCC leaves as a call
// otherwise: the call cost about a quarter of reading a cell.
[[gnu::always_inline]] inline void ReadCell(sqlite3_stmt* statement, int column, Storage storage, Value& out) {
  sqlite3_value* cell = sqlite3_column_value(statement, column);
  if (sqlite3_value_type(cell) == SQLITE_NULL) {
    out = std::monostate{};
    return;
  }
  switch (storage) {
    case Storage::Integer:
      out = static_cast<int64_t>(sqlite3_value_int64(cell));
      return;
    case Storage::Ticks:
      out = FromTotalTicks(sqlite3_value_int64(cell));
      return;
    case Storage::Utf16: {
      std::u16string* text = std::get_if<std::u16string>(&out);
      ReadUtf16(cell, text ? *text : out.emplace<std::u16string>());
      return;
    }
    case Storage::CodePageText: {
      std::u16string wide;
      ReadUtf16(cell, wide);
      out = ToCodePage(wide);
      return;
    }
    case Storage::Real:
      out = sqlite3_value_double(cell);
      return;
    case Storage::Bytes: {
      const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(cell));
      out = Bytes(data, data + sqlite3_value_bytes(cell));
      return;
    }
    case Storage::Decimal:
      out = ReadDecimal(cell);
      return;
    case Storage::Guid:
      out = ReadGuid(cell);
      return;
  }
}

}  // namespace

void ReadStored(sqlite3_stmt* statement, int column, SqlType type, Value& out) {
  ReadCell(statement, column, FactsOf(type).storage, out);
}

StoredRowReader StoredRowReader::OfColumns(const std::vector<ColumnDef>& columns, int firstResultColumn) {
  StoredRowReader reader;
  for (size_t i = 0; i < columns.size(); ++i) reader.Add(firstResultColumn + static_cast<int>(i), columns[i].type.type, i);
  return reader;
}

void StoredRowReader::Add(int resultColumn, SqlType type, size_t slot) {
  cells_.push_back({resultColumn, FactsOf(type).storage, slot});
}

void StoredRowReader::Read(sqlite3_stmt* statement, std::vector<Value>& row) const {
  for (const Cell& cell : cells_) ReadCell(statement, cell.resultColumn, cell.storage, row[cell.slot]);
}

}  // namespace quillmoor::server
