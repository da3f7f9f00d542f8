// PRELOGIN: the first message of a connection, and this server's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor::tds {

// The ENCRYPTION option, the client's wish and the server's answer:
// ENCRYPT_OFF (only the login travels encrypted), ENCRYPT_ON, ENCRYPT_NOT_SUP
// and ENCRYPT_REQ.
enum class Encryption : uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreloginRequest {
  bool hasVersion = false;
  Encryption encryption = Encryption::Off;
  bool mars = false;
};

// Fails (nullopt, *error set) on a truncated option list, an option whose
// bytes lie outside the message, or a missing terminator.
std::optional<PreloginRequest> DecodePrelogin(std::span<const uint8_t> payload, std::string* error);

// What this server, which always offers TLS but never insists on it, answers
// a client's wish with, as SQL Server does: ENCRYPT_OFF for ENCRYPT_OFF (the
// login alone is encrypted), ENCRYPT_ON for ENCRYPT_ON and ENCRYPT_REQ (the
// whole session), ENCRYPT_NOT_SUP for ENCRYPT_NOT_SUP (nothing is).
Encryption AnswerEncryption(Encryption clientWish);

// This server's PRELOGIN answer: its version, the encryption answer, no MARS.
std::vector<uint8_t> EncodePreloginResponse(Encryption answer);

}  // namespace quillmoor::tds
