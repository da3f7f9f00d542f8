// Starts a program whose standard output, and standard error when asked,
// go to files the test reads afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::reliability {

// Runs argv[0] (a path) with argv; stdout replaces the file out, stderr the
// file err unless err is empty (then it stays the test's). Returns the pid,
// or -1 when the program cannot start.
pid_t SpawnWritingTo(const std::vector<std::string>& argv, const std::filesystem::path& out,
                     const std::filesystem::path& err = {});

}  // namespace quillmoor::reliability
