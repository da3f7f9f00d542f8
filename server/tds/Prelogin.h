// PRELOGIN: the first message of a connection, and this server's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmoor::tds {

// The client's encryption wish (the ENCRYPTION option).
enum class Encryption : uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreloginRequest {
  bool hasVersion = false;
  Encryption encryption = Encryption::Off;
  bool mars = false;
};

// Fails (nullopt, *error set) on a truncated option list, an option whose
// bytes lie outside the message, or a missing terminator.
std::optional<PreloginRequest> DecodePrelogin(std::span<const uint8_t> payload, std::string* error);

// True when the client will not go on without encryption.
bool RequiresEncryption(const PreloginRequest& request);

// This server's PRELOGIN answer: its version, no encryption offered, no MARS.
std::vector<uint8_t> EncodePreloginResponse();

}  // namespace quillmoor::tds
