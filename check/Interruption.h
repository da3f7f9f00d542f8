// Ctrl+C (SIGINT), SIGTERM or SIGHUP while a check runs: the clean-up set
// last runs on a thread of its own, then the program ends with status 2.
// Without it an interrupted check would leave its embedded server running
// and its temporary directory behind.
#pragma once

#include <functional>

namespace quillmoor::check {

// Blocks the three signals in the calling thread, which every thread made
// afterwards inherits, and starts the thread that waits for them. Call it
// first thing in main.
void WatchForInterruption();

// What to do when interrupted; replaces the one set before. Safe to call
// from the checking thread while the watcher may run the previous one.
void SetInterruptionCleanup(std::function<void()> cleanup);

}  // namespace quillmoor::check
