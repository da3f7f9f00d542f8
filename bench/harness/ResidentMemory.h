// The process's resident memory, for the per-row memory figure.
#pragma once

#include <cstdint>

namespace quillmoor::bench {

// Resident set size in bytes, from /proc/self/statm.
int64_t ResidentBytes();

}  // namespace quillmoor::bench
