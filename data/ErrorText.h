// Turns a driver or server diagnostic into the text the error box shows.
#pragma once

#include <QString>

namespace quillmoor::data {

// Removes the driver's leading bracketed prefixes ("[FreeTDS][SQL Server]"),
// then trailing blanks and full stops; every occurrence of secret (the
// connection's password, when it has one) is masked.
QString CleanDiagnosticText(const QString& text, const QString& secret);

// A failed connect as a SQL Server user reads it. FreeTDS names Sybase's
// product ("Adaptive Server is unavailable or does not exist"); these texts
// say SQL Server and name the address tried (as host,port or host\instance;
// left out when empty). The driver's bare "Unable to connect to data source"
// of an integrated login without a Kerberos ticket says what to do instead.
QString ConnectFailureText(const QString& driverText, const QString& address, bool integratedWithoutTicket);

}  // namespace quillmoor::data
