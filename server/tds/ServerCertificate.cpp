#include "server/tds/ServerCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "server/tds/TlsContext.h"

namespace quillmoor::tds {

namespace {

constexpr const char* kCertificateName = "server-certificate.pem";
constexpr const char* kKeyName = "server-key.pem";
constexpr const char* kHostName = "localhost";
constexpr const char* kAlternativeNames = "DNS:localhost,IP:127.0.0.1,IP:::1";
constexpr long kValidDays = 3650;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool SetRandomSerial(X509* certificate) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  // 159 random bits: positive and at most 20 bytes, as X.509 wants it.
  return serial && BN_rand(serial.get(), 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
         BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// A certificate that names itself as issuer, for localhost and the loopback
// addresses, signed by key. Marked as its own authority, as the usual
// self-signed certificate is, so that a client may trust it as a CA file.
Certificate MakeCertificate(EVP_PKEY* key) {
  Certificate certificate(X509_new(), X509_free);
  if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !SetRandomSerial(certificate.get()))
    return Certificate(nullptr, X509_free);
  X509* c = certificate.get();
  X509_NAME* name = X509_get_subject_name(c);
  const bool ok =
      X509_gmtime_adj(X509_getm_notBefore(c), 0) && X509_time_adj_ex(X509_getm_notAfter(c), kValidDays, 0, nullptr) &&
      X509_set_pubkey(c, key) == 1 &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(kHostName), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(c, name) == 1 && AddExtension(c, NID_basic_constraints, "critical,CA:TRUE") &&
      AddExtension(c, NID_subject_key_identifier, "hash") &&
      AddExtension(c, NID_authority_key_identifier, "keyid:always") &&
      AddExtension(c, NID_ext_key_usage, "serverAuth") && AddExtension(c, NID_subject_alt_name, kAlternativeNames) &&
      X509_sign(c, key, EVP_sha256()) > 0;
  return ok ? std::move(certificate) : Certificate(nullptr, X509_free);
}

// Writes a file whole or not at all: a private temporary file (mode 0600
// from its creation), then mode, then the rename over the final name.
bool WriteAtomically(const std::filesystem::path& target, mode_t mode, const std::function<bool(FILE*)>& write,
                     std::string* error) {
  std::string temporary = target.string() + ".tmp-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = "cannot create '" + temporary + "': " + std::strerror(errno);
    return false;
  }
  FILE* file = fdopen(fd, "w");
  bool ok = file && write(file) && std::fflush(file) == 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (file ? std::fclose(file) != 0 : close(fd) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
  *error = "cannot write '" + target.string() + "'";
  unlink(temporary.c_str());
  return false;
}

// True when the certificate file holds a certificate that has not expired.
bool StillValid(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
  std::fclose(file);
  return certificate && X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
}

}  // namespace

std::optional<CertificateFiles> OwnCertificate(const std::filesystem::path& dataDirectory, std::string* error) {
  const CertificateFiles files{dataDirectory / kCertificateName, dataDirectory / kKeyName};
  std::error_code ec;
  if (std::filesystem::exists(files.key, ec) && StillValid(files.certificate)) return files;
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate certificate = key ? MakeCertificate(key.get()) : Certificate(nullptr, X509_free);
  if (!certificate) {
    *error = "cannot make a TLS certificate: " + TakeTlsError("OpenSSL failed");
    return std::nullopt;
  }
  // The key first: a certificate on disk always has its key beside it.
  const bool written =
      WriteAtomically(files.key, 0600,
                      [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1; },
                      error) &&
      WriteAtomically(files.certificate, 0644, [&](FILE* f) { return PEM_write_X509(f, certificate.get()) == 1; }, error);
  if (!written) return std::nullopt;
  return files;
}

bool KeyFileIsPrivate(const std::filesystem::path& key, std::string* error) {
  struct stat info {};
  if (stat(key.c_str(), &info) != 0) {
    *error = "cannot read the TLS key '" + key.string() + "': " + std::strerror(errno);
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    *error = "the TLS key '" + key.string() + "' may be read or written by other users (mode " + mode +
             "); make it private to its owner (chmod 600)";
    return false;
  }
  return true;
}

}  // namespace quillmoor::tds
