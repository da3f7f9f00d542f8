// The certificate and key the server shows TLS clients: the pair given on
// the command line, or one it makes for itself in the data directory on its
// first start, as SQL Server falls back to a self-signed certificate.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillmoor::tds {

struct CertificateFiles {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// The server's own pair in dataDirectory: an EC P-256 key (readable by its
// owner only) and a self-signed certificate for localhost, 127.0.0.1 and
// ::1, made now when either file is missing or the certificate has expired.
// nullopt (*error set) when they cannot be made or written.
std::optional<CertificateFiles> OwnCertificate(const std::filesystem::path& dataDirectory, std::string* error);

// False (*error says why) when the key file is missing or users other than
// its owner may read or write it: a key others can read is no secret.
bool KeyFileIsPrivate(const std::filesystem::path& key, std::string* error);

}  // namespace quillmoor::tds
