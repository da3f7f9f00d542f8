// What a front (the TDS listener) needs of the engine: a Session per client
// connection, to which it hands batch texts and procedure calls with typed
// parameters, and which answers through a ResultSink.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/Message.h"
#include "server/common/ResultSink.h"
#include "server/common/Values.h"

namespace quillmoor::server {

class Session {
 public:
  virtual ~Session() = default;
  virtual std::u16string CurrentDatabase() const = 0;
  // Runs a batch statement by statement; parameters are referred to as @name.
  virtual void ExecuteBatch(std::u16string_view sql, const std::vector<Parameter>& parameters,
                            ResultSink& sink) = 0;
  // Runs a stored procedure by name (sp_executesql, sp_prepare, sp_execute,
  // sp_prepexec, sp_unprepare, ...), with its arguments in order.
  virtual void ExecuteProcedure(std::u16string_view procedure, const std::vector<Parameter>& arguments,
                                ResultSink& sink) = 0;
};

// Who a session serves, as its login named them: SUSER_SNAME, HOST_NAME,
// APP_NAME and sp_who report it.
struct ClientIdentity {
  std::u16string login;
  std::u16string host;
  std::u16string program;
};

// Opens sessions: the engine is one, a protocol test's stand-in another.
class SessionSource {
 public:
  virtual ~SessionSource() = default;
  // A session whose current database is initialDatabase (master when empty).
  // A missing database yields nullptr and fills *error (4060).
  virtual std::unique_ptr<Session> Connect(std::u16string_view initialDatabase, Message* error,
                                           const ClientIdentity& client = {}) = 0;
  virtual std::u16string ServerName() const = 0;
};

}  // namespace quillmoor::server
