// A multi-line text box without scroll bars whose lines wrap at its width
// and which keeps the caret in view. Lines appended by a handler are
// collected and written in one edit when the event loop resumes (or when the
// text is read), so appending many lines costs no layout per line. Appended
// lines are grouped into paragraphs of up to kLinesPerParagraph lines joined
// by line separators (shown and copied as line breaks): a paragraph of the
// text document costs far more memory than its text. The first and the last
// kLinesAlone lines of a flush are paragraphs of their own: moving the caret
// to the end lays out every paragraph the view shows before it scrolls (after
// Clear, the first lines) and after (the last ones), and a group of 16
// wrapped lines there cost the click most of a millisecond.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <array>

namespace quillmoor::app {

class Memo : public QPlainTextEdit {
 public:
  static constexpr int kLinesPerParagraph = 16;
  static constexpr int kLinesAlone = 4;

  explicit Memo(QWidget* parent = nullptr);

  // Adds text as a new last line followed by a line break.
  void AppendLine(QStringView line);
  // Empties the box, lines still waiting to be written included.
  void Clear();
  // The whole text, lines ending in "\n".
  QString Text();

 private:
  void FlushPendingLines();

  QString pending_;
  int pendingLines_ = 0;
  // Where in pending_ the separators before its last lines are, line n's at
  // n % kLinesAlone.
  std::array<qsizetype, kLinesAlone> lastSeparators_{};
  bool flushScheduled_ = false;
};

}  // namespace quillmoor::app
