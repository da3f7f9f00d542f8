// Turns a driver or server diagnostic into the text the error box shows.
#pragma once

#include <QString>

namespace quillmoor::data {

// Removes the driver's leading bracketed prefixes ("[FreeTDS][SQL Server]"),
// then trailing blanks and full stops; every occurrence of secret (the
// connection's password, when it has one) is masked.
QString CleanDiagnosticText(const QString& text, const QString& secret);

}  // namespace quillmoor::data
