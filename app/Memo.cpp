#include "app/Memo.h"

#include <QScrollBar>
#include <algorithm>
#include <QTextBlock>
#include <QTextCursor>

namespace quillmoor::app {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
}

void Memo::AppendLine(QStringView line) {
  BeginLine();
  pending_ += line;
  EndLine();
}

void Memo::BeginLine() {
  if (pendingLines_ == 0) return;
  const bool paragraph = batchLines_ <= kFirstLinesAlone || batchLines_ % kLinesPerParagraph == 0;
  lastSeparators_[pendingLines_ % kLastLinesAlone] = pending_.size();
  pending_ += paragraph ? QChar(u'\n') : QChar::LineSeparator;
}

void Memo::EndLine() {
  ++pendingLines_;
  ++batchLines_;
  if (pendingLines_ == kLinesPerInsertion) InsertPendingLines();
  if (flushScheduled_) return;
  flushScheduled_ = true;
  QMetaObject::invokeMethod(this, &Memo::FlushPendingLines, Qt::QueuedConnection);
}

void Memo::Clear() {
  pending_.clear();
  pendingLines_ = 0;
  batchLines_ = 0;
  clear();
}

QString Memo::Text() {
  FlushPendingLines();
  return toPlainText();
}

// One insertion at the end for the waiting lines, the last of them
// paragraphs of their own; a last line the user left without a line break
// gets one first. The waiting text keeps its room for the next lines.
// Appended lines cannot be undone: recording them would cost more than the
// lines themselves.
void Memo::InsertPendingLines() {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  for (int line = std::max(1, pendingLines_ - kLastLinesAlone); line < pendingLines_; ++line)
    pending_[lastSeparators_[line % kLastLinesAlone]] = u'\n';
  if (!document()->lastBlock().text().isEmpty()) pending_.prepend(u'\n');
  pending_ += u'\n';
  document()->setUndoRedoEnabled(false);
  cursor.insertText(pending_);
  document()->setUndoRedoEnabled(true);
  pending_.truncate(0);
  pendingLines_ = 0;
}

// The lines still waiting are written, the waiting text's room goes, and
// the caret ends after the new text, the box scrolled to it.
void Memo::FlushPendingLines() {
  flushScheduled_ = false;
  if (pendingLines_ > 0) InsertPendingLines();
  pending_.clear();
  if (batchLines_ == 0) return;
  batchLines_ = 0;
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace quillmoor::app
