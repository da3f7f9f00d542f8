// One client, from PRELOGIN to the end: the login with its checks, then
// batches, RPC calls and attentions, each answered on the same socket.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/common/Message.h"
#include "server/common/SessionSource.h"
#include "server/tds/BulkLoad.h"
#include "server/tds/Channel.h"
#include "server/tds/Login7.h"
#include "server/tds/Prelogin.h"
#include "server/tds/Protocol.h"
#include "server/tds/Requests.h"
#include "server/tds/ResponseSink.h"
#include "server/tds/TlsContext.h"

namespace quillmoor::tds {

class ClientConnection {
 public:
  // Takes ownership of fd. peerName ("127.0.0.1:5555") is for log lines; tls
  // is what a client that asks for encryption gets.
  ClientConnection(int fd, std::string peerName, server::SessionSource& engine, uid_t serverUid, const TlsContext& tls);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Serves the client until it leaves, misbehaves or the server stops.
  void Run();
  // From another thread: finish the request that is running, then close; an
  // idle connection closes at once.
  void RequestStop();
  // From another thread, once the grace for stopping is over: ends the link
  // both ways, so that a thread blocked writing to a client that stopped
  // reading (or waiting for its next request) returns at once.
  void ForceClose();

 private:
  bool Login();
  std::optional<Login7Request> ReadLogin();
  bool Admit(const Login7Request& login);
  void SendLoginAccepted(uint32_t packetSize);
  bool RefuseLogin(TdsVersion version, const server::Message& reason, const std::u16string& user);
  void ServeRequests();
  bool Serve(const Message& message);
  void RunBatch(const std::u16string& text);
  // INSERT BULK: checks the table and waits for the rows of the BULK_LOAD
  // message that follows.
  void BeginBulkLoad(const InsertBulk& bulk);
  // The BULK_LOAD message; false when it cannot be read.
  bool RunBulkLoad(const Message& message);
  void RunRpc(const std::vector<RpcCall>& calls);
  void RunTransaction(const TransactionRequest& request);
  void AcknowledgeAttention();
  // A response to the client, at the given version (before the login has
  // negotiated one, the one to refuse it at).
  ResponseSink StartResponse(TdsVersion version);
  static void SendError(ResponseSink& response, const server::Message& error);
  // A final DONE: the answer to a message the client abandoned.
  void AnswerAbandoned();
  // Error 4002 and a final DONE: the answer to bytes that are not TDS.
  void SendProtocolError();
  bool SetBusy(bool busy);
  void Close();
  void Log(const std::string& line) const;
  // ", encrypted" or ", login encrypted" for the login's log line.
  std::string EncryptionNote() const;

  int fd_;
  std::string peerName_;
  server::SessionSource& engine_;
  uid_t serverUid_;
  const TlsContext& tls_;
  Channel channel_;
  Encryption encryption_ = Encryption::ENCRYPT_NOT_SUP;  // what the PRELOGIN answer agreed to
  std::optional<TdsVersion> version_;
  std::unique_ptr<server::Session> session_;
  std::optional<InsertBulk> pendingBulk_;  // after INSERT BULK, until its rows come
  bool browse_ = false;  // SET NO_BROWSETABLE, for the session
  uint64_t transactionDescriptor_ = 0;  // of the transaction a manager request began; 0: none
  uint64_t lastDescriptor_ = 0;

  std::mutex stateMutex_;
  bool busy_ = false;
  bool stopRequested_ = false;
};

}  // namespace quillmoor::tds
