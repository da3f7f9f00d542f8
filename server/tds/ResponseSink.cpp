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
  inProcedure_ = true;
  errorSeen_ = false;
  parameterNames_ = parameterNames;
}

void ResponseSink::FlushPendingDone() {
  if (!pending_.present) return;
  writer_.Done(inProcedure_ ? TokenType::DONEINPROC : TokenType::DONE, pending_.status | DoneStatus::DONE_MORE, pending_.command,
               pending_.count);
  pending_ = {};
  AfterToken();
}

void ResponseSink::RowSetBegin(const std::vector<server::ColumnInfo>& columns) {
  if (Silenced()) return;
  FlushPendingDone();
  encodings_ = writer_.ColMetadata(columns, browse_);
  if (browse_) writer_.BrowseInfo(columns);
  statementHadRows_ = true;
  AfterToken();
}

void ResponseSink::Row(const std::vector<server::Value>& values) {
  if (Silenced()) return;
  writer_.Row(encodings_, values);
  AfterToken();
}

void ResponseSink::StatementDone(int64_t rowCount, bool failed) {
  if (Silenced()) return;
  FlushPendingDone();
  pending_.present = true;
  pending_.status = static_cast<uint16_t>((rowCount >= 0 ? DoneStatus::DONE_COUNT : 0) | (failed ? DoneStatus::DONE_ERROR : 0));
  pending_.count = rowCount >= 0 ? static_cast<uint64_t>(rowCount) : 0;
  pending_.command = statementHadRows_ ? CurCmd::Select : CurCmd::None;
  statementHadRows_ = false;
  if (failed) errorSeen_ = true;
}

void ResponseSink::Info(const server::Message& message) {
  if (Silenced()) return;
  FlushPendingDone();
  writer_.Message(message, false);
  AfterToken();
}

void ResponseSink::Error(const server::Message& message) {
  // Number, severity and state only: the text may quote the values involved.
  LogLine(logPrefix_ + "error " + std::to_string(message.number) + ", severity " +
          std::to_string(message.severity) + ", state " + std::to_string(message.state));
  errorSeen_ = true;
  if (Silenced()) return;
  FlushPendingDone();
  writer_.Message(message, true);
  AfterToken();
}

void ResponseSink::DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) {
  if (Silenced()) return;
  FlushPendingDone();
  writer_.EnvChangeDatabase(newName, oldName);
  AfterToken();
}

void ResponseSink::ReturnStatus(int32_t status) {
  if (Silenced()) return;
  FlushPendingDone();
  writer_.ReturnStatus(status);
  AfterToken();
}

bool ResponseSink::Cancelled() {
  if (Silenced()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPoll_ < kAttentionPollInterval) return false;
  lastPoll_ = now;
  switch (channel_.PollAttention()) {
    case Channel::Attention::None:
      return false;
    case Channel::Attention::Received:
      cancelled_ = true;
      return true;
    case Channel::Attention::PeerGone:
      // Nobody will read the results; stop the work as a cancel would.
      cancelled_ = true;
      return true;
  }
  return false;
}

void ResponseSink::ReturnValue(const server::Parameter& parameter) {
  if (Silenced()) return;
  FlushPendingDone();
  // The ordinal is the position of the client's parameter of that name.
  uint16_t ordinal = 0;
  for (size_t i = 0; i < parameterNames_.size(); ++i)
    if (IsParameter(parameterNames_[i], parameter.name)) ordinal = static_cast<uint16_t>(i);
  writer_.ReturnValue(ordinal, u"@" + parameter.name, parameter.type, parameter.value);
  AfterToken();
}

void ResponseSink::EndProcedure(bool last) {
  if (cancelled_) return;
  FlushPendingDone();
  writer_.Done(TokenType::DONEPROC, static_cast<uint16_t>((last ? DoneStatus::DONE_FINAL : DoneStatus::DONE_MORE) | (errorSeen_ ? DoneStatus::DONE_ERROR : 0)),
               CurCmd::None, 0);
  inProcedure_ = false;
  if (last)
    stream_.Finish();
  else
    AfterToken();
}

// The interrupted response ends as a message of its own, with a final DONE;
// the attention's acknowledgement, a DONE with the attention bit, follows as
// the next message, which clients such as tedious wait for.
void ResponseSink::EndCancelled() {
  if (pending_.present) {
    writer_.Done(inProcedure_ ? TokenType::DONEINPROC : TokenType::DONE, pending_.status, pending_.command,
                 pending_.count);
    pending_ = {};
  }
  writer_.Done(TokenType::DONE, DoneStatus::DONE_FINAL, CurCmd::None, 0);
  stream_.Finish();
  writer_.Done(TokenType::DONE, DoneStatus::DONE_ATTN, CurCmd::None, 0);
  stream_.Finish();
}

void ResponseSink::EndBatch() {
  if (cancelled_) {
    EndCancelled();
    return;
  }
  if (pending_.present) {
    writer_.Done(inProcedure_ ? TokenType::DONEINPROC : TokenType::DONE, pending_.status, pending_.command,
                 pending_.count);
    pending_ = {};
  } else {
    writer_.Done(TokenType::DONE, DoneStatus::DONE_FINAL, CurCmd::None, 0);
  }
  stream_.Finish();
}

}  // namespace quillmoor::tds
