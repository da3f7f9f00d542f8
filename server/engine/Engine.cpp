// Engine::Open and the session object the front talks to.
#include "server/engine/Engine.h"

#include <atomic>

#include <unistd.h>

#include "server/engine/Batch.h"
#include "server/engine/Catalog.h"
#include "server/common/Errors.h"
#include "server/engine/Procedures.h"
#include "server/engine/Session.h"
#include "server/engine/WriteGate.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Makes the request's sink the one a waiting statement asks about cancels,
// for as long as the request runs.
class RequestScope {
 public:
  RequestScope(SessionState& state, ResultSink& sink) : state_(state) {
    state_.requestSink = &sink;
    state_.InterruptOnCancel();
    MarkBusy(true);
  }
  ~RequestScope() {
    state_.requestSink = nullptr;
    state_.SettleBetweenRequests();
    MarkBusy(false);
  }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  // sp_who shows a session running a request, and the database it ends in.
  void MarkBusy(bool busy) {
    if (state_.registration) state_.registration->Update(state_.currentDatabase, busy);
  }
  SessionState& state_;
};

class SessionImpl final : public Session {
 public:
  explicit SessionImpl(SessionState state) : state_(std::move(state)) {}

  ~SessionImpl() override {
    // An open BEGIN TRAN ends with the session, undone as in SQL Server.
    try {
      state_.AbortTransaction();
    } catch (const SqlError&) {
    }
  }

  std::u16string CurrentDatabase() const override { return state_.currentDatabase; }

  void ExecuteBatch(std::u16string_view sql, const std::vector<Parameter>& parameters, ResultSink& sink) override {
    RequestScope scope(state_, sink);
    RunBatch(state_, sql, parameters, sink);
  }

  void ExecuteProcedure(std::u16string_view procedure, const std::vector<Parameter>& arguments,
                        ResultSink& sink) override {
    RequestScope scope(state_, sink);
    std::vector<Parameter> outputs;
    int32_t status = 0;
    try {
      status = RunProcedure(state_, procedure, arguments, sink, outputs);
    } catch (const RequestCancelled&) {
      return;  // the client hears the attention's acknowledgement, nothing more
    } catch (const CallChainAborted&) {
      status = 1;  // the error that ended the chain was reported where it arose
    } catch (const SqlError& error) {
      state_.lastError = error.message.number;
      Message message = error.message;
      message.procedure = std::u16string(procedure);
      ReportError(SqlError(message, error.scope, error.followUp), 1, sink);
      status = 1;
    } catch (const std::exception& failure) {
      ReportError(SqlError(Msg::Storage, failure.what()), 1, sink);
      status = 1;
    }
    sink.ReturnStatus(status);
    for (const Parameter& output : outputs) sink.ReturnValue(output);
  }

 private:
  SessionState state_;
};

class EngineImpl final : public Engine {
 public:
  EngineImpl(const std::filesystem::path& dataDirectory, const LogFunction& log) : catalog_(dataDirectory, log) {
    char host[256] = {};
    serverName_ = gethostname(host, sizeof host - 1) == 0 && host[0] ? Widen(host) : u"quillmoor";
  }

  std::unique_ptr<Session> Connect(std::u16string_view initialDatabase, Message* error,
                                   const ClientIdentity& client) override {
    SessionState state;
    state.catalog = &catalog_;
    state.gates = &gates_;
    state.idle = &idle_;
    state.sessions = &sessions_;
    state.users = &users_;
    state.spid = nextSpid_++;
    state.client = client;
    state.serverName = serverName_;
    try {
      state.master = SqliteConnection::Open(catalog_.masterFile(), false);
      std::u16string_view name = initialDatabase.empty() ? std::u16string_view(u"master") : initialDatabase;
      std::optional<DatabaseEntry> entry = catalog_.Find(*state.master, name);
      if (!entry) {
        if (error) *error = MakeMessage(Msg::LoginDatabaseMissing, name);
        return nullptr;
      }
      state.currentDatabase = entry->name;
      state.Database(entry->name);
      state.registration = sessions_.Add(state.spid, client, state.currentDatabase);
    } catch (const SqlError& failure) {
      // A database dropped between the lookup and the opening is missing to the login too.
      if (error)
        *error = failure.message.number == 911 ? MakeMessage(Msg::LoginDatabaseMissing, initialDatabase)
                                                 : failure.message;
      return nullptr;
    }
    return std::make_unique<SessionImpl>(std::move(state));
  }

  std::u16string ServerName() const override { return serverName_; }

 private:
  Catalog catalog_;
  WriteGates gates_;
  // After the catalogue, so that the kept connections close before it does.
  IdleConnections idle_;
  SessionRegistry sessions_;
  DatabaseUsers users_;
  std::u16string serverName_;
  // Session ids start where SQL Server's user sessions do.
  std::atomic<int32_t> nextSpid_{51};
};

}  // namespace

std::unique_ptr<Engine> Engine::Open(const std::filesystem::path& dataDirectory, const LogFunction& log) {
  return std::make_unique<EngineImpl>(dataDirectory, log);
}

}  // namespace quillmoor::server
