// How SQLite keeps the values of each storage class of the type table.
#include <cstring>

#include "server/common/DateTime.h"
#include "server/engine/Schema.h"
#include "server/common/Text.h"
#include "server/engine/TypeStorage.h"

namespace quillmoor::server {

const char* StoredDeclaration(SqlType type) {
  switch (FactsOf(type).storage) {
    case Storage::Integer:
    case Storage::Ticks:
      return " INTEGER";
    case Storage::Utf16:
    case Storage::CodePageText:
      return " BLOB";
  }
  return " BLOB";
}

void BindStored(SqliteStatement& statement, int index, const Value& value) {
  if (auto* n = std::get_if<int64_t>(&value)) {
    statement.BindInt(index, *n);
  } else if (auto* w = std::get_if<std::u16string>(&value)) {
    BindUtf16(statement, index, *w);
  } else if (auto* s = std::get_if<std::string>(&value)) {
    BindUtf16(statement, index, FromCodePage(*s));
  } else if (auto* t = std::get_if<Timestamp>(&value)) {
    statement.BindInt(index, TotalTicks(*t));
  } else {
    statement.BindNull(index);
  }
}

namespace {

// The UTF-16 code units of a BLOB cell into text, reusing its buffer.
void ReadUtf16(sqlite3_value* cell, std::u16string& text) {
  const void* data = sqlite3_value_blob(cell);
  size_t units = static_cast<size_t>(sqlite3_value_bytes(cell)) / sizeof(char16_t);
  text.resize(units);
  if (units) std::memcpy(text.data(), data, units * sizeof(char16_t));
}

}  // namespace

// The cell is read through its sqlite3_value: each sqlite3_column_* call
// would check the statement and its error state again (the connection is
// this session's alone, so the value needs no mutex).
void ReadStored(sqlite3_stmt* statement, int column, SqlType type, Value& out) {
  sqlite3_value* cell = sqlite3_column_value(statement, column);
  if (sqlite3_value_type(cell) == SQLITE_NULL) {
    out = std::monostate{};
    return;
  }
  switch (FactsOf(type).storage) {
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
  }
}

}  // namespace quillmoor::server
