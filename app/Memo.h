// A multi-line text box without scroll bars whose lines wrap at its width
// and which keeps the caret in view. Lines appended by a handler are
// collected and written in one edit when the event loop resumes (or when the
// text is read), so appending many lines costs no layout per line. Appended
// lines are grouped into paragraphs of up to kLinesPerParagraph lines joined
// by line separators (shown and copied as line breaks): a paragraph of the
// text document costs far more memory than its text, and inserting one costs
// a microsecond or more. The first and the last kLinesAlone lines of a flush
// are paragraphs of their own, and the kLeadingLines after the first ones
// one small paragraph: moving the caret to the end lays out the paragraphs
// from the top of the view down to twice its height before it scrolls (after
// Clear, the first lines) and those the view shows after (the last ones), and
// a long group of wrapped lines there would cost the click milliseconds.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <array>

namespace quillmoor::app {

class Memo : public QPlainTextEdit {
 public:
  static constexpr int kLinesPerParagraph = 256;
  static constexpr int kLinesAlone = 4;
  static constexpr int kLeadingLines = 16;

  explicit Memo(QWidget* parent = nullptr);

  // Adds text as a new last line followed by a line break.
  void AppendLine(QStringView line);
  // Empties the box, lines still waiting to be written included.
  void Clear();
  // The whole text, lines ending in "\n".
  QString Text();

 private:
  void FlushPendingLines();
  // Whether the line that follows the first `lines` lines of a flush begins
  // a paragraph of its own.
  static bool StartsParagraph(int lines);

  QString pending_;
  int pendingLines_ = 0;
  // Where in pending_ the separators before its last lines are, line n's at
  // n % kLinesAlone.
  std::array<qsizetype, kLinesAlone> lastSeparators_{};
  bool flushScheduled_ = false;
};

}  // namespace quillmoor::app
