// Turns the engine's results for one request into TDS tokens and streams
// them to the client: COLMETADATA and rows, one DONE per statement (DONEINPROC
// inside procedure calls), messages, database changes and return status.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/common/Message.h"
#include "server/common/ResultSink.h"
#include "server/common/Values.h"
#include "server/tds/Channel.h"
#include "server/tds/TokenWriter.h"

namespace quillmoor::tds {

class ResponseSink : public server::ResultSink {
 public:
  // browse is the session's SET NO_BROWSETABLE setting, which row sets follow
  // and SET statements change.
  ResponseSink(TokenWriter& writer, Channel& channel, std::string logPrefix, bool& browse)
      : writer_(writer),
        channel_(channel),
        stream_(channel, writer.Out().Bytes()),
        logPrefix_(std::move(logPrefix)),
        browse_(browse) {}

  // Inside a procedure call statements end with DONEINPROC; the call's
  // parameter names give the ordinals of its output values.
  void BeginProcedure(const std::vector<std::u16string>& parameterNames);
  // Ends the call with DONEPROC (MORE unless it is the last call).
  void EndProcedure(bool last);
  // Ends a batch with its final DONE, or the attention acknowledgement.
  void EndBatch();
  // True once an error was reported since the last BeginProcedure.
  bool ErrorSeen() const { return errorSeen_; }
  bool WasCancelled() const { return cancelled_; }

  void RowSetBegin(const std::vector<server::ColumnInfo>& columns) override;
  void Row(const std::vector<server::Value>& values) override;
  void StatementDone(int64_t rowCount, bool failed) override;
  void Info(const server::Message& message) override;
  void Error(const server::Message& message) override;
  void DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) override;
  void BrowseInformationChanged(bool on) override { browse_ = on; }
  void ReturnStatus(int32_t status) override;
  void ReturnValue(const server::Parameter& parameter) override;
  bool Cancelled() override;

 private:
  void FlushPendingDone();
  void EndCancelled();
  void AfterToken() { stream_.Flush(); }
  bool Silenced() const { return cancelled_ || channel_.Broken(); }

  TokenWriter& writer_;
  Channel& channel_;
  ResponseStream stream_;
  std::string logPrefix_;
  bool& browse_;
  bool inProcedure_ = false;
  bool errorSeen_ = false;
  bool cancelled_ = false;
  bool statementHadRows_ = false;
  std::vector<std::u16string> parameterNames_;
  std::vector<ColumnEncoding> encodings_;
  struct PendingDone {
    bool present = false;
    uint16_t status = 0;
    uint16_t command = 0;
    uint64_t count = 0;
  } pending_;
  std::chrono::steady_clock::time_point lastPoll_{};
};

}  // namespace quillmoor::tds
