#include "server/tds/ResponseSink.h"

#include "server/common/Text.h"
#include "server/tds/Log.h"

namespace quillmoor::tds {

namespace {

constexpr auto kAttentionPollInterval = std::chrono::milliseconds(5);

// Compares a client's parameter name ("@Handle") with the engine's ("handle").
bool IsParameter(std::u16string_view clientName, std::u16string_view name) {
  if (!clientName.empty() && clientName[0] == u'@') clientName.remove_prefix(1);
  return server::EqualsIgnoreCase(clientName, name);
}

}  // namespace

void ResponseSink::BeginProcedure(const std::vector<std::u16string>& parameterNames) {
  sequence_.BeginCall();
  parameterNames_ = parameterNames;
}

void ResponseSink::EndProcedure(bool last) { sequence_.EndCall(last); }

void ResponseSink::Done(TokenType token, uint16_t status, uint16_t curCmd, uint64_t rowCount) {
  writer_.Done(token, status, curCmd, rowCount);
  AfterToken();
}

void ResponseSink::RowSetBegin(const std::vector<server::ColumnInfo>& columns) {
  if (!Admit(TokenType::COLMETADATA)) return;
  encodings_ = writer_.ColMetadata(columns, browse_);
  if (browse_) writer_.BrowseInfo(columns);
  AfterToken();
}

void ResponseSink::Row(const std::vector<server::Value>& values) {
  if (!Admit(TokenType::ROW)) return;
  writer_.Row(encodings_, values);
  AfterToken();
}

void ResponseSink::Info(const server::Message& message) {
  Write(TokenType::INFO, [&](TokenWriter& w) { w.Message(message, false); });
}

void ResponseSink::Error(const server::Message& message) {
  // Number, severity and state only: the text may quote the values involved.
  LogLine(logPrefix_ + "error " + std::to_string(message.number) + ", severity " +
          std::to_string(message.severity) + ", state " + std::to_string(message.state));
  Write(TokenType::ERROR, [&](TokenWriter& w) { w.Message(message, true); });
}

void ResponseSink::DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) {
  Write(TokenType::ENVCHANGE, [&](TokenWriter& w) { w.EnvChangeDatabase(newName, oldName); });
}

void ResponseSink::ReturnStatus(int32_t status) {
  Write(TokenType::RETURNSTATUS, [&](TokenWriter& w) { w.ReturnStatus(status); });
}

void ResponseSink::ReturnValue(const server::Parameter& parameter) {
  // The ordinal is the position of the client's parameter of that name.
  uint16_t ordinal = 0;
  for (size_t i = 0; i < parameterNames_.size(); ++i)
    if (IsParameter(parameterNames_[i], parameter.name)) ordinal = static_cast<uint16_t>(i);
  Write(TokenType::RETURNVALUE, [&](TokenWriter& w) {
    w.ReturnValue(ordinal, u"@" + parameter.name, parameter.type, parameter.value);
  });
}

// Polls the socket for an attention now and then; a peer that went away
// stops the work as a cancel would, since nobody will read the results.
bool ResponseSink::Cancelled() {
  if (sequence_.Silenced() || channel_.Broken()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPoll_ < kAttentionPollInterval) return false;
  lastPoll_ = now;
  if (channel_.PollAttention() == Channel::Attention::None) return false;
  sequence_.Attention();
  return true;
}

}  // namespace quillmoor::tds
