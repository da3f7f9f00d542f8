#include "server/tds/TlsSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <limits>

namespace quillmoor::tds {

std::unique_ptr<TlsSession> TlsSession::Accept(const TlsContext& context, std::string* error) {
  ERR_clear_error();
  SSL* ssl = SSL_new(context.Native());
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!ssl || !in || !out) {
    SSL_free(ssl);
    BIO_free(in);
    BIO_free(out);
    *error = TakeTlsError("OpenSSL cannot make a TLS session");
    return nullptr;
  }
  // An empty input buffer means "wait for more", not the end of the stream.
  BIO_set_mem_eof_return(in, -1);
  SSL_set_bio(ssl, in, out);  // the session owns both from here
  SSL_set_accept_state(ssl);
  return std::unique_ptr<TlsSession>(new TlsSession(ssl, in, out));
}

TlsSession::~TlsSession() { SSL_free(ssl_); }

bool TlsSession::Feed(std::span<const uint8_t> bytes, std::string* error) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max()));
    if (BIO_write(in_, bytes.data(), chunk) != chunk) {
      *error = TakeTlsError("cannot buffer TLS input");
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(chunk));
  }
  return true;
}

void TlsSession::TakeOutput(std::vector<uint8_t>& out) {
  const size_t pending = BIO_ctrl_pending(out_);
  if (pending == 0) return;
  const size_t start = out.size();
  out.resize(start + pending);
  const int n = BIO_read(out_, out.data() + start, static_cast<int>(pending));
  out.resize(start + static_cast<size_t>(n > 0 ? n : 0));
}

TlsSession::Progress TlsSession::Handshake(std::span<const uint8_t> fromClient, std::vector<uint8_t>& toClient,
                                           std::string* error) {
  ERR_clear_error();
  if (!Feed(fromClient, error)) return Progress::Failed;
  const int rc = SSL_do_handshake(ssl_);
  TakeOutput(toClient);
  if (rc == 1) return Progress::Done;
  if (SSL_get_error(ssl_, rc) == SSL_ERROR_WANT_READ) return Progress::NeedMore;
  *error = TakeTlsError("the TLS handshake failed");
  return Progress::Failed;
}

TlsSession::ReadOutcome TlsSession::Decrypt(std::span<const uint8_t> records, std::vector<uint8_t>& plain,
                                            std::string* error) {
  ERR_clear_error();
  if (!Feed(records, error)) return ReadOutcome::Failed;
  bool gotData = false;
  uint8_t buffer[16384];
  while (true) {
    const int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) {
      plain.insert(plain.end(), buffer, buffer + n);
      gotData = true;
      continue;
    }
    switch (SSL_get_error(ssl_, n)) {
      case SSL_ERROR_WANT_READ:
        return gotData ? ReadOutcome::Data : ReadOutcome::NeedMore;
      case SSL_ERROR_ZERO_RETURN:
        return gotData ? ReadOutcome::Data : ReadOutcome::Closed;
      default:
        *error = TakeTlsError("a TLS record could not be read");
        return ReadOutcome::Failed;
    }
  }
}

bool TlsSession::Encrypt(std::span<const uint8_t> plain, std::vector<uint8_t>& records, std::string* error) {
  ERR_clear_error();
  while (!plain.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(plain.size(), 1u << 20));
    const int n = SSL_write(ssl_, plain.data(), chunk);
    if (n <= 0) {
      *error = TakeTlsError("a TLS record could not be written");
      return false;
    }
    plain = plain.subspan(static_cast<size_t>(n));
    TakeOutput(records);
  }
  return true;
}

}  // namespace quillmoor::tds
