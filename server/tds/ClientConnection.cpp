#include "server/tds/ClientConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "server/common/Errors.h"
#include "server/tds/Log.h"
#include "server/tds/PeerCredentials.h"
#include "server/tds/Prelogin.h"
#include "server/tds/ProcedureCalls.h"
#include "server/tds/Requests.h"
#include "server/tds/ResponseSink.h"
#include "server/tds/TokenWriter.h"
#include "server/tds/WireText.h"

namespace quillmoor::tds {

namespace {

constexpr std::u16string_view kLanguage = u"us_english";
constexpr std::chrono::seconds kLoginTimeout(30);

server::Message LoginFailed(const std::u16string& user) {
  return server::MakeMessage(server::Msg::LoginFailed, user);
}

std::u16string Quoted(std::u16string_view name) { return u"'" + std::u16string(name) + u"'"; }

}  // namespace

ClientConnection::ClientConnection(int fd, std::string peerName, server::SessionSource& engine, uid_t serverUid,
                                   const TlsContext& tls)
    : fd_(fd), peerName_(std::move(peerName)), engine_(engine), serverUid_(serverUid), tls_(tls), channel_(fd) {}

ClientConnection::~ClientConnection() { Close(); }

void ClientConnection::Close() {
  std::lock_guard lock(stateMutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ClientConnection::Log(const std::string& line) const { LogLine(peerName_ + ": " + line); }

std::string ClientConnection::EncryptionNote() const {
  switch (encryption_) {
    case Encryption::ENCRYPT_ON:
      return ", encrypted";
    case Encryption::ENCRYPT_OFF:
      return ", login encrypted";
    default:
      return "";
  }
}

void ClientConnection::Run() {
  if (Login()) ServeRequests();
  Close();  // at once, so the client sees the end without waiting for the thread to be reaped
}

void ClientConnection::RequestStop() {
  std::lock_guard lock(stateMutex_);
  stopRequested_ = true;
  if (!busy_ && fd_ >= 0) shutdown(fd_, SHUT_RD);  // wakes the blocked read; a running request still gets its answer
}

void ClientConnection::ForceClose() {
  std::lock_guard lock(stateMutex_);
  stopRequested_ = true;
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

bool ClientConnection::SetBusy(bool busy) {
  std::lock_guard lock(stateMutex_);
  if (stopRequested_) return false;
  busy_ = busy;
  return true;
}

ResponseSink ClientConnection::StartResponse(TdsVersion version) {
  return ResponseSink(version, engine_.ServerName(), channel_, peerName_ + ": ", browse_);
}

// An error of the connection's own (not the engine's): its log line is the caller's.
void ClientConnection::SendError(ResponseSink& response, const server::Message& error) {
  response.Write(TokenType::ERROR, [&](TokenWriter& w) { w.Message(error, true); });
}

bool ClientConnection::RefuseLogin(TdsVersion version, const server::Message& reason, const std::u16string& user) {
  ResponseSink response = StartResponse(version);
  SendError(response, reason);
  if (reason.number != 18456) SendError(response, LoginFailed(user));
  response.EndRequest();
  return false;
}

bool ClientConnection::Login() {
  if (!SetBusy(true)) return false;
  // Until the login is accepted the peer is a stranger: it gets little time
  // and little memory.
  channel_.SetReceiveTimeout(kLoginTimeout);
  channel_.SetMaxMessageSize(kMaxLoginMessageSize);
  const auto login = ReadLogin();
  if (!login || !Admit(*login)) return false;
  channel_.SetReceiveTimeout(std::chrono::seconds(0));
  channel_.SetMaxMessageSize(kDefaultMaxMessageSize);
  return !channel_.Broken();
}

std::optional<Login7Request> ClientConnection::ReadLogin() {
  Message message;
  std::string error;
  auto result = channel_.ReadMessage(&message, &error);
  if (result == Channel::ReadResult::Message && message.type == PacketType::Prelogin) {
    const auto prelogin = DecodePrelogin(message.payload, &error);
    if (!prelogin) {
      Log("malformed PRELOGIN (" + error + "); closing");
      return std::nullopt;
    }
    encryption_ = AnswerEncryption(prelogin->encryption);
    channel_.Send(PacketType::TabularResult, EncodePreloginResponse(encryption_), true);
    if (encryption_ != Encryption::ENCRYPT_NOT_SUP && !channel_.StartTls(tls_, &error)) {
      Log("TLS handshake failed (" + error + "); closing");
      return std::nullopt;
    }
    result = channel_.ReadMessage(&message, &error);
  }
  // ENCRYPT_OFF: the login was the one message to encrypt.
  if (encryption_ == Encryption::ENCRYPT_OFF) channel_.StopTls();
  if (result == Channel::ReadResult::Closed) {
    Log("closed before logging in");
    return std::nullopt;
  }
  if (result != Channel::ReadResult::Message || message.type != PacketType::Login7) {
    Log(result != Channel::ReadResult::Message ? "malformed input before login (" + error + "); closing"
                                              : "expected a login, got packet type " +
                                                    std::to_string(static_cast<int>(message.type)) + "; closing");
    SendProtocolError();
    return std::nullopt;
  }
  auto login = DecodeLogin7(message.payload, &error);
  if (!login) {
    Log("malformed LOGIN7 (" + error + "); closing");
    SendProtocolError();
  }
  return login;
}

// The checks a login must pass: a TDS version this server speaks, a peer of
// the server's own OS user, a database that exists. Then the session opens.
bool ClientConnection::Admit(const Login7Request& login) {
  const std::string who = "login " + ToLogText(Quoted(login.userName)) + " to database " +
                          ToLogText(Quoted(login.database.empty() ? u"master" : login.database));
  version_ = NegotiateVersion(login.tdsVersion);
  if (!version_) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", login.tdsVersion);
    Log(who + " refused: TDS version " + hex + " is not supported (7.1 to 7.4 are)");
    return RefuseLogin(TdsVersion::V7_1, LoginFailed(login.userName), login.userName);
  }
  const auto peerUid = PeerUid(fd_);
  if (!peerUid || *peerUid != serverUid_) {
    Log(who + " refused: the peer " +
        (peerUid ? "runs as uid " + std::to_string(*peerUid) : std::string("has no local owner")) +
        ", the server as uid " + std::to_string(serverUid_));
    return RefuseLogin(*version_, LoginFailed(login.userName), login.userName);
  }
  server::Message connectError;
  session_ = engine_.Connect(login.database, &connectError,
                             server::ClientIdentity{login.userName, login.hostName, login.appName});
  if (!session_) {
    Log(who + " refused: error " + std::to_string(connectError.number));
    return RefuseLogin(*version_, connectError, login.userName);
  }
  const uint32_t packetSize = login.packetSize == 0
                                  ? static_cast<uint32_t>(kDefaultPacketSize)
                                  : std::clamp<uint32_t>(login.packetSize, kMinPacketSize, kMaxPacketSize);
  SendLoginAccepted(packetSize);
  Log(who + " (uid " + std::to_string(*peerUid) + ", TDS " + VersionName(*version_) + ", packet size " +
      std::to_string(packetSize) + EncryptionNote() + ")");
  return true;
}

// What SQL Server answers a good login with: the database, collation and
// language in effect, LOGINACK and the packet size both sides now use.
void ClientConnection::SendLoginAccepted(uint32_t packetSize) {
  const std::u16string database = session_->CurrentDatabase();
  ResponseSink response = StartResponse(*version_);
  response.DatabaseChanged(u"master", database);
  response.Info(server::MakeMessage(server::Msg::DatabaseContextChanged, database));
  response.Write(TokenType::ENVCHANGE, [](TokenWriter& w) { w.EnvChangeCollation(); });
  response.Write(TokenType::ENVCHANGE, [](TokenWriter& w) { w.EnvChangeLanguage(kLanguage, {}); });
  response.Info(server::MakeMessage(server::Msg::LanguageChanged, kLanguage));
  response.Write(TokenType::LOGINACK, [](TokenWriter& w) { w.LoginAck(); });
  response.Write(TokenType::ENVCHANGE, [&](TokenWriter& w) {
    w.EnvChangePacketSize(packetSize, static_cast<uint32_t>(kDefaultPacketSize));
  });
  response.EndRequest();
  channel_.SetPacketSize(packetSize);
}

void ClientConnection::ServeRequests() {
  while (SetBusy(false)) {
    Message message;
    std::string error;
    const auto result = channel_.ReadMessage(&message, &error);
    if (result == Channel::ReadResult::Closed || !SetBusy(true)) return;
    if (result == Channel::ReadResult::Failed) {
      Log("malformed input (" + error + "); closing");
      SendProtocolError();
      return;
    }
    if (result == Channel::ReadResult::Abandoned) {
      // tedious cancels a request it has not finished sending this way, and
      // waits for the answer to it as to any other.
      AnswerAbandoned();
      continue;
    }
    if (!Serve(message) || channel_.Broken()) return;
  }
}

bool ClientConnection::Serve(const Message& message) {
  switch (message.type) {
    case PacketType::SqlBatch:
    case PacketType::Rpc: {
      std::string error;
      if (message.type == PacketType::SqlBatch) {
        auto batch = DecodeSqlBatch(message.payload, *version_, &error);
        if (batch) {
          if (const auto bulk = ParseInsertBulk(batch->text))
            BeginBulkLoad(*bulk);
          else
            RunBatch(batch->text);
          return true;
        }
      } else {
        auto calls = DecodeRpc(message.payload, *version_, &error);
        if (calls) {
          RunRpc(*calls);
          return true;
        }
      }
      Log("malformed request (" + error + "); closing");
      SendProtocolError();
      return false;
    }
    case PacketType::Attention:
      AcknowledgeAttention();
      return true;
    case PacketType::BulkLoad:
      return RunBulkLoad(message);
    case PacketType::TransactionManager: {
      std::string error;
      const auto request = DecodeTransactionRequest(message.payload, *version_, &error);
      if (!request) {
        Log("malformed transaction request (" + error + "); closing");
        SendProtocolError();
        return false;
      }
      RunTransaction(*request);
      return true;
    }
    default:
      Log("unexpected packet type " + std::to_string(static_cast<int>(message.type)) + " after login; closing");
      SendProtocolError();
      return false;
  }
}

void ClientConnection::RunBatch(const std::u16string& text) {
  ResponseSink sink = StartResponse(*version_);
  try {
    session_->ExecuteBatch(text, {}, sink);
  } catch (const std::exception&) {
    Log("the engine failed while running a batch");
    sink.Error(server::MakeMessage(server::Msg::InternalError, u"batch"));
    sink.StatementDone(-1, true);
  }
  sink.EndRequest();
}

void ClientConnection::BeginBulkLoad(const InsertBulk& bulk) {
  std::optional<server::Message> error;
  try {
    error = CheckBulkTarget(bulk, *session_);
  } catch (const std::exception&) {
    error = server::MakeMessage(server::Msg::InternalError, u"batch");
  }
  pendingBulk_.reset();
  ResponseSink response = StartResponse(*version_);
  if (error)
    SendError(response, *error);
  else
    pendingBulk_ = bulk;
  response.EndRequest();
}

bool ClientConnection::RunBulkLoad(const Message& message) {
  std::string error;
  const auto rows = pendingBulk_ ? DecodeBulkLoad(message.payload, *version_, &error) : std::nullopt;
  if (!rows) {
    Log(pendingBulk_ ? "malformed bulk load (" + error + "); closing" : "bulk load without INSERT BULK; closing");
    SendProtocolError();
    return false;
  }
  const InsertBulk bulk = *std::exchange(pendingBulk_, std::nullopt);
  BulkOutcome outcome;
  try {
    outcome = LoadBulkRows(bulk, *rows, *session_);
  } catch (const std::exception&) {
    Log("the engine failed while loading rows");
    outcome.error = server::MakeMessage(server::Msg::InternalError, u"bulk load");
  }
  ResponseSink response = StartResponse(*version_);
  if (outcome.error)
    SendError(response, *outcome.error);
  else
    response.StatementDone(static_cast<int64_t>(outcome.rows), false);
  response.EndRequest();
  return true;
}

void ClientConnection::RunRpc(const std::vector<RpcCall>& calls) {
  ResponseSink sink = StartResponse(*version_);
  for (size_t i = 0; i < calls.size(); ++i) {
    std::vector<std::u16string> names;
    for (const RpcParameter& p : calls[i].parameters) names.push_back(p.name);
    sink.BeginProcedure(names);
    try {
      RunProcedureCall(calls[i], *session_, sink);
    } catch (const std::exception&) {
      Log("the engine failed while running a procedure call");
      sink.Error(server::MakeMessage(server::Msg::InternalError, u"call"));
      sink.StatementDone(-1, true);
    }
    if (sink.WasCancelled()) break;
    sink.EndProcedure(i + 1 == calls.size());
  }
  if (sink.WasCancelled()) sink.EndRequest();
}

// Carries out a transaction manager request as the T-SQL statements that
// mean the same, and reports the transaction's start and end as SQL Server
// does, with a descriptor the client may quote in later requests.
void ClientConnection::RunTransaction(const TransactionRequest& request) {
  ResponseSink sink = StartResponse(*version_);
  // The transaction's start or end is reported with the statement that made it.
  auto report = [&](EnvChangeType change, uint64_t newDescriptor, uint64_t oldDescriptor) {
    sink.WriteStatementReport(TokenType::ENVCHANGE, [&](TokenWriter& w) {
      w.EnvChangeTransaction(change, newDescriptor, oldDescriptor);
    });
  };
  auto run = [&](std::u16string_view statement) {
    session_->ExecuteBatch(statement, {}, sink);
    return !sink.ErrorSeen();
  };
  auto begin = [&] {
    if (!run(u"BEGIN TRANSACTION")) return;
    transactionDescriptor_ = ++lastDescriptor_;
    report(EnvChangeType::BeginTransaction, transactionDescriptor_, 0);
  };
  try {
    switch (request.kind) {
      case TransactionRequest::Kind::Begin:
        begin();
        break;
      case TransactionRequest::Kind::Commit:
      case TransactionRequest::Kind::Rollback: {
        const bool commit = request.kind == TransactionRequest::Kind::Commit;
        if (!run(commit ? u"COMMIT TRANSACTION" : u"ROLLBACK TRANSACTION")) break;
        report(commit ? EnvChangeType::CommitTransaction : EnvChangeType::RollbackTransaction, 0, transactionDescriptor_);
        transactionDescriptor_ = 0;
        if (request.beginAnother) begin();
        break;
      }
      case TransactionRequest::Kind::Other:
        sink.Error(server::MakeMessage(server::Msg::TransactionRequestUnsupported));
        sink.StatementDone(-1, true);
        break;
    }
  } catch (const std::exception&) {
    Log("the engine failed while running a transaction request");
    sink.Error(server::MakeMessage(server::Msg::InternalError, u"request"));
    sink.StatementDone(-1, true);
  }
  sink.EndRequest();
}

void ClientConnection::AnswerAbandoned() { StartResponse(*version_).EndRequest(); }

void ClientConnection::AcknowledgeAttention() { StartResponse(*version_).AcknowledgeAttention(); }

void ClientConnection::SendProtocolError() {
  ResponseSink response = StartResponse(version_.value_or(TdsVersion::V7_4));
  SendError(response, server::MakeMessage(server::Msg::ProtocolStreamIncorrect));
  response.EndRequest();
}

}  // namespace quillmoor::tds
