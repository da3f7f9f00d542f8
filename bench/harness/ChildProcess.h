// Runs another program to its end: for the start-up figure, which times whole
// processes, and for the window figures, which run in a process of their own
// so that their memory is the window's alone.
#pragma once

#include <string>
#include <vector>

namespace quillmoor::bench {

struct ChildResult {
  int exitCode = -1;  // -1 when the child died of a signal
  std::string output;  // its standard output
  double seconds = 0;  // from the spawn to the reaped exit
};

// Starts argv[0] with argv and the environment plus extraEnvironment
// ("NAME=value" entries, which win), collects its standard output and waits.
// Its standard error goes to ours. Throws std::runtime_error if it cannot
// start.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});

}  // namespace quillmoor::bench
