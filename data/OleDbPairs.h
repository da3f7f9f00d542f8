// The key=value pairs of an OLE DB connection string, as typed in panel 1.
#pragma once

#include <QString>
#include <vector>

namespace quillmoor::data {

struct ConnectionStringPair {
  QString key;    // blanks around it trimmed, letter case as typed
  QString value;  // quotation marks removed, doubled quotes made single
};

// Splits "key=value;key='value';..." as OLE DB does ("==" inside a key is one
// '='). Throws DataError on a pair without '=' or an unterminated quoted
// value; neither a value nor text without '=' appears in the message, since
// either may be a password.
std::vector<ConnectionStringPair> ParseOleDbPairs(const QString& text);

// True for true/yes (and sspi when allowSspi), false for false/no/empty;
// anything else throws DataError naming the key.
bool ParseYesNo(const QString& key, const QString& value, bool allowSspi = false);

[[noreturn]] void InvalidValue(const QString& key);

}  // namespace quillmoor::data
