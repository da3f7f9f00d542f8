// PRELOGIN: the first message of a connection, and this server's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

struct PreloginRequest {
  bool hasVersion = false;
  Encryption encryption = Encryption::ENCRYPT_OFF;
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
