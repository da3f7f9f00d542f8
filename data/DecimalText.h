// Integers appended to a text in decimal, for formatting many values
// without a string of their own each (QString::number allocates one).
#pragma once

#include <QString>
#include <QVarLengthArray>
#include <cstdint>

namespace quillmoor::data {

// Buffer for one formatted value: date-times and numbers fit in its stack room.
using TextPieces = QVarLengthArray<char16_t, 64>;

// value in decimal, with a leading '-' when negative.
void AppendDecimal(QString& out, int64_t value);
// A non-negative value with at least width digits, padded with zeros.
void AppendDigits(TextPieces& out, uint64_t value, int width);

}  // namespace quillmoor::data
