// The data-bound grid: the result set of the data source's query, one column
// per field, whole-row selection, no editing. The current row is the
// query's cursor: navigation in the grid moves the cursor, and the grid
// follows cursor moves made elsewhere, catching up once when the event loop
// resumes instead of at every row.
#pragma once

#include <QFont>
#include <QTableView>
#include <functional>

#include "data/Query.h"

namespace quillmoor::app {

class IndicatorHeader;
class QueryTableModel;

class DBGrid : public QTableView {
 public:
  // Asks the user to confirm deleting the current record; tests script it.
  using Confirmation = std::function<bool(QWidget* owner, const QString& question)>;

  // rowHeight and indicatorWidth in screen pixels.
  DBGrid(data::DataSource& dataSource, const QFont& cellFont, const QFont& titleFont, int rowHeight,
         int indicatorWidth, QWidget* parent = nullptr);

  void SetConfirmation(Confirmation confirmation) { confirm_ = std::move(confirmation); }
  IndicatorHeader& Indicator() const { return *indicator_; }
  QueryTableModel& Model() const { return *model_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  void keyboardSearch(const QString& search) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ConfigureHeaders(const QFont& titleFont, int rowHeight, int indicatorWidth);
  data::Query& Query() const;
  void ScheduleSync();
  // Brings the current row and the arrow up to the cursor.
  void SyncToCursor();
  void ShowSelection(bool shown);
  void SizeColumnsToFields();
  // Moves the cursor by delta rows; past the last row only the end flag is
  // set, and no row is ever appended.
  void StepCursor(int delta);
  void FollowScrollBar(int action);
  void DeleteCurrentRecord();
  int VisibleRowCount() const;
  void KeepTopRowWhole();

  QueryTableModel* model_;
  IndicatorHeader* indicator_;
  Confirmation confirm_;
  bool syncPending_ = false;
  bool syncing_ = false;
  int wheelRemainder_ = 0;
};

}  // namespace quillmoor::app
