// Runs a client program (tsql, python3) with text on its standard input and
// collects what it prints, killing it if it outlives its time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quillmoor::test {

struct ProcessResult {
  int exitCode = -1;   // -1 when killed or not started
  std::string output;  // stdout and stderr together
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& extraEnvironment = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace quillmoor::test
