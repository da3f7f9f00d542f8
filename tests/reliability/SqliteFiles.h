// The server's SQLite files, found from its data directory, and SQLite's own
// verdict on each. Only for a server that is not running.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::reliability {

bool IsSqliteFile(const std::filesystem::path& file);

// Every SQLite file under the data directory (the catalogue among them) and
// every SQLite file whose absolute path a table of those files names (the
// databases, wherever their CREATE DATABASE put them).
std::vector<std::filesystem::path> ServerDatabaseFiles(const std::filesystem::path& dataDirectory);

// The answer of PRAGMA integrity_check, "ok" for a sound file, or why the
// file could not be opened.
std::string IntegrityCheck(const std::filesystem::path& file);

}  // namespace quillmoor::reliability
