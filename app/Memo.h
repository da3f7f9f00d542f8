// A multi-line text box without scroll bars whose lines wrap at its width
// and which keeps the caret in view. Lines appended by a handler are
// collected and written in one edit when the event loop resumes (or when the
// text is read), so appending many lines costs no layout per line. Appended
// lines are grouped into paragraphs of up to kLinesPerParagraph lines joined
// by line separators (shown and copied as line breaks): a paragraph of the
// text document costs far more memory than its text. The last line of a
// flush is a paragraph of its own, so that placing the caret after it and
// painting the view lays out one line, not a whole group.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

namespace quillmoor::app {

class Memo : public QPlainTextEdit {
 public:
  static constexpr int kLinesPerParagraph = 16;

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
  qsizetype lastSeparator_ = -1;  // in pending_, before its last line
  bool flushScheduled_ = false;
};

}  // namespace quillmoor::app
