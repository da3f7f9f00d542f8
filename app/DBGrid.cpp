#include "app/DBGrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "app/ErrorReport.h"
#include "app/IndicatorHeader.h"
#include "app/QueryTableModel.h"
#include "app/WholeRows.h"
#include "data/FieldTypes.h"

namespace quillmoor::app {

namespace {

constexpr int kDefaultColumnWidth = 64;
constexpr int kWheelNotch = 120;

bool AskWithMessageBox(QWidget* owner, const QString& question) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Ok | QMessageBox::Cancel,
                  owner);
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

DBGrid::DBGrid(data::DataSource& dataSource, const QFont& cellFont, const QFont& titleFont, int rowHeight,
               int indicatorWidth, QWidget* parent)
    : QTableView(parent),
      model_(new QueryTableModel(*dataSource.DataSet(), titleFont, this)),
      indicator_(new IndicatorHeader(this)),
      confirm_(AskWithMessageBox) {
  setFont(cellFont);
  setVerticalHeader(indicator_);
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setShowGrid(true);
  setWordWrap(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the top row is always a whole one
  ConfigureHeaders(titleFont, rowHeight, indicatorWidth);

  connect(model_, &QueryTableModel::CursorMoved, this, &DBGrid::ScheduleSync);
  connect(model_, &QueryTableModel::DataSetReset, this, [this] {
    SizeColumnsToFields();
    ScheduleSync();
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DBGrid::FollowScrollBar);
  SizeColumnsToFields();
  ShowSelection(false);
  SyncToCursor();
}

// Rows of a fixed height beside the narrow indicator column; titles that
// the user can resize and drag but not click.
void DBGrid::ConfigureHeaders(const QFont& titleFont, int rowHeight, int indicatorWidth) {
  indicator_->setMinimumSectionSize(1);
  indicator_->setDefaultSectionSize(rowHeight);
  indicator_->setSectionResizeMode(QHeaderView::Fixed);
  indicator_->setFixedWidth(indicatorWidth);
  QHeaderView* titles = horizontalHeader();
  titles->setFont(titleFont);
  titles->setSectionsMovable(true);
  titles->setHighlightSections(false);
  titles->setSectionsClickable(false);
  titles->setMinimumSectionSize(1);
  titles->setFixedHeight(rowHeight);
}

// The current row is painted as selected only while the grid has the focus;
// otherwise the indicator's arrow alone marks it.
void DBGrid::ShowSelection(bool shown) {
  QPalette colours = palette();
  const QPalette standard = QApplication::palette(this);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, standard.color(group, shown ? QPalette::Highlight : QPalette::Base));
    colours.setColor(group, QPalette::HighlightedText,
                     standard.color(group, shown ? QPalette::HighlightedText : QPalette::Text));
  }
  setPalette(colours);
}

data::Query& DBGrid::Query() const { return model_->Query(); }

void DBGrid::ScheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  QMetaObject::invokeMethod(this, &DBGrid::SyncToCursor, Qt::QueuedConnection);
}

// Closed: no arrow and no current row. Open but empty: the arrow on the
// blank row. Otherwise the cursor's row becomes the grid's current row.
void DBGrid::SyncToCursor() {
  syncPending_ = false;
  model_->CursorFollowed();
  if (!model_->HasRows()) {
    indicator_->SetArrowRow(Query().Active() ? 0 : -1);
    selectionModel()->clear();
    return;
  }
  const int row = std::max(Query().CurrentRow(), 0);
  indicator_->SetArrowRow(row);
  const int column = std::max(currentIndex().column(), 0);
  const QModelIndex target = model_->index(row, column);
  syncing_ = true;
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = false;
  scrollTo(target);
}

void DBGrid::SizeColumnsToFields() {
  const QFontMetrics cells(font());
  const QFontMetrics titles(horizontalHeader()->font());
  if (!Query().Active()) {
    horizontalHeader()->resizeSection(0, kDefaultColumnWidth);
    return;
  }
  for (int column = 0; column < Query().FieldCount(); ++column) {
    const data::FieldDef& def = Query().FieldAt(column).Def();
    const int byKind = def.type->displayChars * cells.horizontalAdvance(u'0') + 4;
    horizontalHeader()->resizeSection(column, std::max(byKind, titles.horizontalAdvance(def.name) + 6));
  }
}

void DBGrid::StepCursor(int delta) {
  if (!model_->HasRows() || delta == 0) return;
  const int last = Query().RecordCount() - 1;
  const int row = std::max(Query().CurrentRow(), 0);
  if (row + delta > last) {
    if (row != last) Query().MoveTo(last);
    Query().Next();
  } else {
    Query().MoveTo(std::max(row + delta, 0));
  }
}

int DBGrid::VisibleRowCount() const {
  return std::max(1, viewport()->height() / std::max(1, indicator_->defaultSectionSize()));
}

// The scroll bar moves the current row with the view, as the keys do.
void DBGrid::FollowScrollBar(int action) {
  ErrorReport::Guard([&] {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        StepCursor(+1);
        break;
      case QAbstractSlider::SliderSingleStepSub:
        StepCursor(-1);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        StepCursor(+VisibleRowCount());
        break;
      case QAbstractSlider::SliderPageStepSub:
        StepCursor(-VisibleRowCount());
        break;
      case QAbstractSlider::SliderToMinimum:
      case QAbstractSlider::SliderToMaximum:
      case QAbstractSlider::SliderMove:
        if (model_->HasRows())
          Query().MoveTo(std::clamp(verticalScrollBar()->sliderPosition(), 0, Query().RecordCount() - 1));
        break;
      default:
        break;
    }
  });
}

void DBGrid::DeleteCurrentRecord() {
  if (!model_->HasRows() || !Query().CanModify()) return;
  if (confirm_(window(), QStringLiteral("Delete record?"))) Query().Delete();
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
    ErrorReport::Guard([this] { DeleteCurrentRecord(); });
    return;
  }
  if (event->key() == Qt::Key_Down && model_->HasRows() &&
      std::max(Query().CurrentRow(), 0) == Query().RecordCount() - 1) {
    ErrorReport::Guard([this] { StepCursor(+1); });
    return;
  }
  QTableView::keyPressEvent(event);
}

void DBGrid::wheelEvent(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / kWheelNotch;
  wheelRemainder_ %= kWheelNotch;
  if (notches != 0) ErrorReport::Guard([&] { StepCursor(-notches); });
  event->accept();
}

// Scrolled to the end, Qt lines the last row up with the bottom edge, which
// cuts the top row; here the top row stays whole, as at every other position,
// and the strip below the last row stays empty.
void DBGrid::KeepTopRowWhole() {
  const int top = verticalScrollBar()->value();
  if (top < 0 || top >= indicator_->count()) return;
  const int offset = indicator_->sectionPosition(indicator_->logicalIndex(top));
  if (indicator_->offset() == offset) return;
  indicator_->setOffset(offset);
  viewport()->update();
}

void DBGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  KeepTopRowWhole();
}

void DBGrid::updateGeometries() {
  QTableView::updateGeometries();
  KeepTopRowWhole();
}

// Only rows that fit whole are drawn; the strip below them stays empty.
void DBGrid::paintEvent(QPaintEvent* event) {
  QPaintEvent clipped = WholeRowsPaintEvent(*event, viewport()->size(), indicator_->defaultSectionSize());
  if (!clipped.region().isEmpty()) QTableView::paintEvent(&clipped);
}

// Typing in the grid changes nothing, not even the current row.
void DBGrid::keyboardSearch(const QString&) {}

// With whole rows selected, Home and End go to the first and last row.
QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action != MoveHome && action != MoveEnd) return QTableView::moveCursor(action, modifiers);
  const int column = std::max(currentIndex().column(), 0);
  return model_->index(action == MoveHome ? 0 : model_->rowCount() - 1, column);
}

// A row the user reached by key or click becomes the cursor's row.
void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (syncing_ || !current.isValid() || !model_->HasRows() || current.row() == Query().CurrentRow()) return;
  ErrorReport::Guard([&] { Query().MoveTo(current.row()); });
}

void DBGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  ShowSelection(true);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  ShowSelection(false);
}

}  // namespace quillmoor::app
