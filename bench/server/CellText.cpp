#include "bench/server/CellText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>

#include "server/common/Text.h"

namespace quillmoor::bench {

namespace {

constexpr int64_t kTicksPerDay = 86'400LL * 10'000'000;
constexpr int64_t kTicksPerMillisecond = 10'000;
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kDaysToUnixEpoch = 719'162;

// Appends value as exactly width decimal digits.
void AppendDigits(std::u16string& out, int64_t value, int width) {
  char16_t digits[8];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char16_t>(u'0' + value % 10);
  out.append(digits, static_cast<size_t>(width));
}

// A cell for an error message: quoted UTF-8, or NULL.
std::string Shown(const Cells& cells, size_t cell) {
  if (cells.Null(cell)) return "NULL";
  return "\"" + server::ToUtf8(cells.Text(cell)).value_or("(unpaired surrogate)") + "\"";
}

}  // namespace

void AppendInteger(std::u16string& out, int64_t value) {
  char digits[24];
  const char* begin = digits;
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(begin, end);
}

// Written digit by digit, so that the readers' own formatting stays cheap
// beside what they measure.
void AppendTimestamp(std::u16string& out, int64_t ticks) {
  using namespace std::chrono;
  const int64_t days = ticks / kTicksPerDay;
  const int64_t millis = ticks % kTicksPerDay / kTicksPerMillisecond;
  const year_month_day date{sys_days{std::chrono::days{days - kDaysToUnixEpoch}}};
  AppendDigits(out, static_cast<int>(date.year()), 4);
  out += u'-';
  AppendDigits(out, static_cast<unsigned>(date.month()), 2);
  out += u'-';
  AppendDigits(out, static_cast<unsigned>(date.day()), 2);
  out += u' ';
  AppendDigits(out, millis / 3'600'000, 2);
  out += u':';
  AppendDigits(out, millis / 60'000 % 60, 2);
  out += u':';
  AppendDigits(out, millis / 1000 % 60, 2);
  out += u'.';
  AppendDigits(out, millis % 1000, 3);
}

void Cells::Add(std::u16string_view text, bool null) {
  texts_ += text;
  ends_.push_back(texts_.size());
  nulls_.push_back(null);
}

std::u16string_view Cells::Text(size_t cell) const {
  const size_t begin = cell == 0 ? 0 : ends_[cell - 1];
  return std::u16string_view(texts_).substr(begin, ends_[cell] - begin);
}

void ExpectSameCells(const Cells& subject, std::string_view subjectName, const Cells& baseline,
                     std::string_view baselineName) {
  const size_t columns = subject.Columns();
  if (columns != baseline.Columns() || columns == 0)
    throw std::runtime_error(std::string(subjectName) + " read " + std::to_string(columns) + " columns, " +
                             std::string(baselineName) + " " + std::to_string(baseline.Columns()));
  const size_t common = std::min(subject.Count(), baseline.Count());
  for (size_t cell = 0; cell < common; ++cell) {
    if (subject.Null(cell) == baseline.Null(cell) && subject.Text(cell) == baseline.Text(cell)) continue;
    throw std::runtime_error("row " + std::to_string(cell / columns + 1) + ", column " +
                             std::to_string(cell % columns + 1) + ": " + std::string(subjectName) + " read " +
                             Shown(subject, cell) + ", " + std::string(baselineName) + " " + Shown(baseline, cell));
  }
  if (subject.Count() != baseline.Count())
    throw std::runtime_error(std::string(subjectName) + " read " + std::to_string(subject.Count()) + " cells, " +
                             std::string(baselineName) + " " + std::to_string(baseline.Count()));
}

}  // namespace quillmoor::bench
