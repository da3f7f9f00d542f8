// Where a database's data file goes and how it comes into being.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/Collation.h"

namespace quillmoor::server {

// The local path of a client's data file name. Windows paths map into the
// data directory, one folder per drive letter (C:\MyDatabase.mdf becomes
// <dataDirectory>/c/MyDatabase.mdf); absolute POSIX paths stay as they are.
// nullopt for what no file can be made of: a relative path, a path that
// climbs out of its drive folder with "..", a UNC path, a NUL or an unpaired
// surrogate.
std::optional<std::filesystem::path> MapDataFilePath(const std::filesystem::path& dataDirectory,
                                                     std::u16string_view clientPath);

// The file a database gets when CREATE DATABASE names none: the database
// name as it is, letters of every script included, when it makes a safe file
// name; otherwise its safe characters, with '_' for the others, and a hash of
// the whole name, so that every database name has a file of its own.
std::filesystem::path DefaultDataFilePath(const std::filesystem::path& dataDirectory, std::u16string_view database);

// For a Windows path, makes the data directory's folder of its drive letter
// (<dataDirectory>/c for C:\...) when it is missing: the drive always
// exists, folders below it only when made. Throws 5123 when it cannot.
void CreateDriveFolder(const std::filesystem::path& dataDirectory, std::u16string_view clientPath);

// Whether two data files would share a file on disk: one is the other, or one
// is a file SQLite or the server keeps beside the other (-wal, -shm,
// -journal, and the pending file with its own).
bool DataFilesCollide(const std::filesystem::path& a, const std::filesystem::path& b);

// The temporary name under which a data file is built before it is moved into place.
std::filesystem::path PendingDataFilePath(const std::filesystem::path& target);

// Creates a SQLite database at target, at least sizeBytes long, carrying
// token and the database's collation in its properties so that start-up can tell a finished file from a
// stranger's. The file is built and synced under its pending name and then
// moved into place without replacing anything, so target either does not
// exist or is complete. Throws SqlError: 5170 when target exists, 5133 when
// its folder does not, 5123 when the folder cannot be written (each followed
// by 1802).
void CreateDataFile(const std::filesystem::path& target, int64_t sizeBytes, const std::string& token,
                    const Collation& collation, std::u16string_view clientPath);

// Deletes a database's data file and then the files SQLite and the server
// keep beside it (-wal, -shm, -journal, the pending file), and syncs the
// folder so that the deletion survives a crash. Returns the errno that kept
// the data file itself from being deleted (nothing else is touched then), or
// 0 once it is gone; the side files that could not be deleted are added to
// *left.
int DeleteDataFile(const std::filesystem::path& file, std::vector<std::filesystem::path>& left);

// The creation token stored in a data file, if it is one of ours.
std::optional<std::string> DataFileToken(const std::filesystem::path& file);

}  // namespace quillmoor::server
