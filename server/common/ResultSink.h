// Where the results of one request go, as the engine produces them, so that
// large row sets stream instead of piling up in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/common/Message.h"
#include "server/common/Values.h"

namespace quillmoor::server {

// Receives the results of one request, in order.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void RowSetBegin(const std::vector<ColumnInfo>& columns) = 0;
  virtual void Row(const std::vector<Value>& values) = 0;
  // Every statement ends with one StatementDone. rowCount is -1 when the
  // statement has no count to report (or NOCOUNT is on); failed marks a
  // statement that raised an error.
  virtual void StatementDone(int64_t rowCount, bool failed) = 0;
  virtual void Info(const Message& message) = 0;
  virtual void Error(const Message& message) = 0;
  virtual void DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) = 0;
  // SET NO_BROWSETABLE ON or OFF: whether the session's row sets should come
  // with browse information (their base tables and key columns).
  virtual void BrowseInformationChanged(bool on) { (void)on; }
  // Procedure calls end with their return status.
  virtual void ReturnStatus(int32_t status) = 0;
  // The OUTPUT parameters of a procedure call (the handle of sp_prepare and
  // sp_prepexec), each after the call's ReturnStatus.
  virtual void ReturnValue(const Parameter& parameter) { (void)parameter; }
  // Polled between rows and statements; true stops the request (a cancel).
  virtual bool Cancelled() { return false; }
};

}  // namespace quillmoor::server
