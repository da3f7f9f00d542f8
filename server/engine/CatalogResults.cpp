#include "server/engine/CatalogResults.h"

#include "server/common/Text.h"

namespace quillmoor::server {

ColumnInfo ResultColumn(std::u16string name, SqlType type, int32_t length, bool nullable) {
  ColumnInfo info;
  info.name = std::move(name);
  info.type = TypeDecl{type, length, 0};
  info.nullable = nullable;
  return info;
}

ColumnInfo SysnameColumn(std::u16string name, bool nullable) {
  return ResultColumn(std::move(name), SqlType::NVarChar, 128, nullable);
}

Value Ascii(std::u16string_view text) { return ToCodePage(text); }

Value OptionalInteger(const std::optional<int64_t>& value) {
  return value ? Value(*value) : Value(std::monostate{});
}

Value OptionalAscii(const char16_t* text) { return text ? Ascii(text) : Value(std::monostate{}); }

void SendRowSet(SessionState& session, ResultSink& sink, const std::vector<ColumnInfo>& columns,
                const std::vector<std::vector<Value>>& rows) {
  sink.RowSetBegin(columns);
  // Under FMTONLY a client asks for the shape alone.
  size_t sent = session.options.fmtOnly ? 0 : rows.size();
  for (size_t i = 0; i < sent; ++i) sink.Row(rows[i]);
  sink.StatementDone(session.options.nocount ? -1 : static_cast<int64_t>(sent), false);
}

}  // namespace quillmoor::server
