// The check's result as JSON for CI: the same content as the text report,
// in the shape that quillmoor-check.schema.json describes.
#pragma once

#include <QByteArray>

#include "check/CheckRun.h"

namespace quillmoor::check {

// exitCode is the one the program ends with (0 or 1).
QByteArray JsonReport(const CheckResult& result, int exitCode);

// The UTF-16 units as upper-case hexadecimal, four digits each, separated
// by spaces: the only exact form of a text with lone surrogates in JSON.
QString Utf16Hex(const QString& text);

}  // namespace quillmoor::check
