#include "EngineFixture.h"

#include <cstdio>

namespace quillmoor::server::testing {

std::string Cells(const std::vector<Value>& row) {
  std::string text;
  for (const Value& value : row) {
    if (!text.empty()) text += "|";
    if (auto* i = std::get_if<int64_t>(&value)) text += std::to_string(*i);
    else if (auto* w = std::get_if<std::u16string>(&value)) text += Printable(*w);
    else if (auto* a = std::get_if<std::string>(&value)) text += *a;
    else if (std::holds_alternative<std::monostate>(value)) text += "NULL";
    else text += "?";
  }
  return text;
}

std::string Printable(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

void EngineTest::SetUp() { engine = Engine::Open(dataDirectory); }

std::unique_ptr<Session> EngineTest::Connect(std::u16string_view database) {
  Message error;
  auto session = engine->Connect(database, &error);
  EXPECT_TRUE(session) << Printable(error.text);
  return session;
}

RecordingSink EngineTest::Run(Session& session, std::u16string_view sql, const std::vector<Parameter>& parameters) {
  RecordingSink sink;
  session.ExecuteBatch(sql, parameters, sink);
  return sink;
}

RecordingSink EngineTest::Call(Session& session, std::u16string_view procedure,
                               const std::vector<Parameter>& arguments) {
  RecordingSink sink;
  session.ExecuteProcedure(procedure, arguments, sink);
  return sink;
}

RecordingSink EngineTest::RunOk(Session& session, std::u16string_view sql, const std::vector<Parameter>& parameters) {
  RecordingSink sink = Run(session, sql, parameters);
  for (const Message& e : sink.errors) ADD_FAILURE() << e.number << ": " << Printable(e.text) << "\n in " << Printable(sql);
  return sink;
}

std::optional<RecordingSink> EngineTest::RunSelectCase(Session& session, std::u16string_view select,
                                                      int32_t error) {
  RecordingSink sink = Run(session, u"SELECT " + std::u16string(select));
  if (error) {
    EXPECT_FALSE(sink.errors.empty());
    if (!sink.errors.empty()) {
      EXPECT_EQ(sink.errors[0].number, error) << Printable(sink.errors[0].text);
    }
    return std::nullopt;
  }
  for (const Message& e : sink.errors) ADD_FAILURE() << e.number << ": " << Printable(e.text);
  EXPECT_EQ(sink.rowSets.size(), 1u);
  EXPECT_FALSE(sink.rows.empty());
  if (sink.rowSets.size() != 1 || sink.rows.empty()) return std::nullopt;
  return sink;
}

Parameter Text(std::u16string name, std::u16string value, int32_t length) {
  Parameter p;
  p.name = std::move(name);
  p.type = TypeDecl{SqlType::NVarChar, length == -2 ? static_cast<int32_t>(value.size() ? value.size() : 1) : length, 0};
  p.value = std::move(value);
  return p;
}

Parameter Integer(std::u16string name, int64_t value) {
  Parameter p;
  p.name = std::move(name);
  p.type = TypeDecl{SqlType::Int, 0, 0};
  p.value = value;
  return p;
}

Parameter Time(std::u16string name, Timestamp value, SqlType type) {
  Parameter p;
  p.name = std::move(name);
  p.type = TypeDecl{type, 0, 7};
  p.value = value;
  return p;
}

}  // namespace quillmoor::server::testing
