// Which operating-system user owns the other end of a loopback TCP
// connection, as the kernel reports it.
#pragma once

#include <sys/types.h>

#include <optional>

namespace quillmoor::tds {

// The uid owning the peer's socket of the connected TCP socket fd, when both
// ends are on this host; nullopt when the kernel does not know (the peer is
// remote, or has already gone).
std::optional<uid_t> PeerUid(int fd);

}  // namespace quillmoor::tds
