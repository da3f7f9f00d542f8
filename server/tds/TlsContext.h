// The server's TLS settings and identity, shared by every connection: the
// certificate and key, TLS 1.2 as SQL Server offers it under TDS 7.x.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct ssl_ctx_st;

namespace quillmoor::tds {

class TlsContext {
 public:
  // nullptr (*error set, naming the file) when the certificate or key cannot
  // be read or do not belong together.
  static std::unique_ptr<TlsContext> FromFiles(const std::filesystem::path& certificate,
                                               const std::filesystem::path& key, std::string* error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  ssl_ctx_st* Native() const { return context_; }

 private:
  explicit TlsContext(ssl_ctx_st* context) : context_(context) {}
  ssl_ctx_st* context_;
};

// The oldest OpenSSL error queued on this thread as text (the queue is
// emptied), or fallback when there is none.
std::string TakeTlsError(const std::string& fallback);

}  // namespace quillmoor::tds
