#include "server/tds/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace quillmoor::tds {

std::string TakeTlsError(const std::string& fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::unique_ptr<TlsContext> TlsContext::FromFiles(const std::filesystem::path& certificate,
                                                  const std::filesystem::path& key, std::string* error) {
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) {
    *error = TakeTlsError("OpenSSL cannot make a TLS context");
    return nullptr;
  }
  std::unique_ptr<TlsContext> result(new TlsContext(context));
  // TDS 7.x clients speak TLS 1.2 inside PRELOGIN (tedious caps itself at it,
  // python3-tds asks for nothing else); 1.3's tickets after the handshake
  // would have no packet to travel in.
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  // Every connection does a full handshake: no tickets, no session cache, no
  // renegotiation in the middle of a TDS stream.
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // The key first: a certificate that does not match it then leaves the
  // context without a key, which the check below names as such.
  if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = "cannot use the TLS key '" + key.string() + "': " + TakeTlsError("unreadable");
    return nullptr;
  }
  if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1) {
    *error = "cannot use the TLS certificate '" + certificate.string() + "': " + TakeTlsError("unreadable");
    return nullptr;
  }
  if (SSL_CTX_check_private_key(context) != 1) {
    *error = "the TLS key '" + key.string() + "' does not belong to the certificate '" + certificate.string() + "'";
    ERR_clear_error();
    return nullptr;
  }
  return result;
}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

}  // namespace quillmoor::tds
