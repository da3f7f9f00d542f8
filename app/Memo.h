// A multi-line text box without scroll bars whose lines wrap at its width
// and which keeps the caret in view. Lines appended by a handler are
// collected and written at the end of the text when the event loop resumes
// (or when the text is read), so appending many lines costs no layout per
// line; every kLinesPerInsertion waiting lines are written at once, so that
// the waiting text stays smaller than a megabyte and its memory is reused
// instead of fresh pages being touched for all of it. Appended lines are
// grouped into paragraphs of up to kLinesPerParagraph lines joined by line
// separators (shown and copied as line breaks): a paragraph of the text
// document costs far more memory than its text, and inserting one costs a
// microsecond or more. The first kFirstLinesAlone lines after the event loop
// last ran, and the last kLastLinesAlone lines of each insertion, are
// paragraphs of their own: moving the caret to the end lays out the
// paragraphs from the top of the view down to more than twice its height
// before it scrolls (after Clear, the first lines), each insertion lays out
// the last paragraphs, as many as fill the view's height, and a group of
// wrapped lines there would cost a millisecond or more.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <array>

namespace quillmoor::app {

class Memo : public QPlainTextEdit {
 public:
  static constexpr int kLinesPerParagraph = 256;
  static constexpr int kFirstLinesAlone = 8;
  static constexpr int kLastLinesAlone = 4;
  static constexpr int kLinesPerInsertion = 32 * kLinesPerParagraph;

  explicit Memo(QWidget* parent = nullptr);

  // Adds text as a new last line followed by a line break.
  void AppendLine(QStringView line);
  // The same for a line that write(QString& text) appends to the text it is
  // given, so that a line built piece by piece is written where it goes. If
  // write throws, whatever it wrote goes and no line is added.
  template <typename Write>
  void AppendLineWith(Write&& write) {
    const qsizetype start = pending_.size();
    BeginLine();
    try {
      write(pending_);
    } catch (...) {
      pending_.truncate(start);
      throw;
    }
    EndLine();
  }
  // Empties the box, lines still waiting to be written included.
  void Clear();
  // The whole text, lines ending in "\n".
  QString Text();

 private:
  // The separator before a line that is not the first one waiting.
  void BeginLine();
  // Counts the line, writes the waiting lines once there are
  // kLinesPerInsertion of them, and has the rest written once the event
  // loop resumes.
  void EndLine();
  void InsertPendingLines();
  void FlushPendingLines();

  QString pending_;
  int pendingLines_ = 0;
  // Lines appended since the event loop last ran, written or waiting.
  int batchLines_ = 0;
  // Where in pending_ the separators before its last lines are, line n's at
  // n % kLastLinesAlone.
  std::array<qsizetype, kLastLinesAlone> lastSeparators_{};
  bool flushScheduled_ = false;
};

}  // namespace quillmoor::app
