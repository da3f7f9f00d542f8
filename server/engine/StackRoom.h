// How much of the current thread's stack is left, so that the recursive parts
// of the engine (the parser, expression evaluation, nested statements) can
// refuse a request before it would run the stack out and end the process.
#pragma once

#include <cstddef>

namespace quillmoor::server {

// Bytes kept free below the deepest recursion: room for the calls that a
// recursive step still makes (SQLite's own parser and code generator among
// them) and for sanitizer builds, whose frames are several times larger.
inline constexpr size_t kStackReserve = 1024 * 1024;

// True when less than kStackReserve bytes of this thread's stack remain.
bool StackNearlyExhausted();

}  // namespace quillmoor::server
