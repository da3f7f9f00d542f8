// One server-side TLS session over memory buffers: the handshake bytes come
// and go inside PRELOGIN packets, the records after it straight over the
// socket, so OpenSSL never touches the socket itself.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "server/tds/TlsContext.h"

struct ssl_st;
struct bio_st;

namespace quillmoor::tds {

class TlsSession {
 public:
  // nullptr (*error set) when OpenSSL cannot make a session.
  static std::unique_ptr<TlsSession> Accept(const TlsContext& context, std::string* error);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  enum class Progress { NeedMore, Done, Failed };
  // Takes the client's handshake bytes and appends the server's answer (which
  // may be empty) to toClient. Failed sets *error; toClient may then hold an
  // alert that tells the client why.
  Progress Handshake(std::span<const uint8_t> fromClient, std::vector<uint8_t>& toClient, std::string* error);

  enum class ReadOutcome { Data, NeedMore, Closed, Failed };
  // Takes records as they came off the socket and appends the plain text they
  // carry to plain. NeedMore: no whole record yet; Closed: the client said
  // close_notify.
  ReadOutcome Decrypt(std::span<const uint8_t> records, std::vector<uint8_t>& plain, std::string* error);
  // Appends the records that carry plain to records.
  bool Encrypt(std::span<const uint8_t> plain, std::vector<uint8_t>& records, std::string* error);

 private:
  TlsSession(ssl_st* ssl, bio_st* in, bio_st* out) : ssl_(ssl), in_(in), out_(out) {}
  bool Feed(std::span<const uint8_t> bytes, std::string* error);
  void TakeOutput(std::vector<uint8_t>& out);

  ssl_st* ssl_;
  bio_st* in_;   // records from the client, read by OpenSSL
  bio_st* out_;  // records OpenSSL wrote for the client
};

}  // namespace quillmoor::tds
