// Turns the engine's results for one request into TDS tokens and streams
// them to the client: COLMETADATA and rows, messages, database changes,
// return status and values, each statement, call and request ended as the
// ResponseSequence rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/common/ResultSink.h"
#include "server/tds/Channel.h"
#include "server/tds/ResponseSequence.h"
#include "server/tds/TokenWriter.h"

namespace quillmoor::tds {

class ResponseSink : public server::ResultSink, private ResponseSequence::Output {
 public:
  // browse is the session's SET NO_BROWSETABLE setting, which row sets follow
  // and SET statements change.
  ResponseSink(TdsVersion version, std::u16string serverName, Channel& channel, std::string logPrefix, bool& browse)
      : writer_(version, std::move(serverName)),
        channel_(channel),
        stream_(channel, writer_.Out()),
        logPrefix_(std::move(logPrefix)),
        browse_(browse),
        sequence_(*this) {}
  ResponseSink(const ResponseSink&) = delete;
  ResponseSink& operator=(const ResponseSink&) = delete;

  // Inside a procedure call statements end with DONEINPROC; the call's
  // parameter names give the ordinals of its output values.
  void BeginProcedure(const std::vector<std::u16string>& parameterNames);
  // Ends the call with DONEPROC (MORE unless it is the last call).
  void EndProcedure(bool last);
  // Ends a batch or any other request with its final DONE, or, after an
  // attention, with the acknowledgement.
  void EndRequest() { sequence_.EndRequest(); }
  // The whole answer to an attention that came while no request ran.
  void AcknowledgeAttention() { sequence_.AcknowledgeAttention(); }
  // True once an error was reported since the request or the last BeginProcedure.
  bool ErrorSeen() const { return sequence_.ErrorSeen(); }
  bool WasCancelled() const { return sequence_.Interrupted(); }

  // A token the engine has no event for (the login's, a manager request's),
  // written by encode(writer) when the sequence admits it.
  template <typename Encode>
  void Write(TokenType kind, Encode&& encode) {
    if (!Admit(kind)) return;
    encode(writer_);
    AfterToken();
  }
  // The same for a token that reports on the statement just ended: it goes
  // before that statement's DONE.
  template <typename Encode>
  void WriteStatementReport(TokenType kind, Encode&& encode) {
    if (!sequence_.BeforeStatementReport(kind) || channel_.Broken()) return;
    encode(writer_);
    AfterToken();
  }

  void RowSetBegin(const std::vector<server::ColumnInfo>& columns) override;
  void Row(const std::vector<server::Value>& values) override;
  void StatementDone(int64_t rowCount, bool failed) override { sequence_.StatementDone(rowCount, failed); }
  void Info(const server::Message& message) override;
  void Error(const server::Message& message) override;
  void DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) override;
  void BrowseInformationChanged(bool on) override { browse_ = on; }
  void ReturnStatus(int32_t status) override;
  void ReturnValue(const server::Parameter& parameter) override;
  bool Cancelled() override;

 private:
  // ResponseSequence::Output
  void Done(TokenType token, uint16_t status, uint16_t curCmd, uint64_t rowCount) override;
  void EndMessage() override { stream_.Finish(); }

  // Whether a token of this kind goes out now: the sequence admits it and
  // someone is still there to read it.
  bool Admit(TokenType kind) { return sequence_.BeforeToken(kind) && !channel_.Broken(); }
  void AfterToken() { stream_.Flush(); }

  TokenWriter writer_;
  Channel& channel_;
  ResponseStream stream_;
  std::string logPrefix_;
  bool& browse_;
  ResponseSequence sequence_;
  std::vector<std::u16string> parameterNames_;
  std::vector<ColumnEncoding> encodings_;
  // The first look for an attention comes one interval after the response
  // began: most requests end sooner, and an attention that arrives during
  // one of them is acknowledged after its response, as one that arrives a
  // moment later would be. A one-row request then costs no look at all.
  std::chrono::steady_clock::time_point lastPoll_ = std::chrono::steady_clock::now();
};

}  // namespace quillmoor::tds
