// Text in the locale's own encoding, as programs that use the narrow (ANSI)
// ODBC calls hand it to the driver.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillmoor::check {

// The codeset of LC_CTYPE ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", ...).
QString LocaleEncoding();

// The text in the locale's encoding; a character the encoding cannot hold
// (and a lone surrogate, which no encoding holds) becomes '?', as the
// system's own conversions do.
QByteArray ToLocaleEncoding(const QString& text);

}  // namespace quillmoor::check
