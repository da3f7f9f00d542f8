#include "app/IndicatorHeader.h"

#include <QPainter>
#include <QPolygon>

#include "app/WholeRows.h"

namespace quillmoor::app {

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
  setSectionsClickable(false);
  setHighlightSections(false);
}

QSize IndicatorHeader::sectionSizeFromContents(int) const { return {width(), defaultSectionSize()}; }

void IndicatorHeader::SetArrowRow(int row) {
  if (row == arrowRow_) return;
  arrowRow_ = row;
  viewport()->update();
}

// The sections first, then a small solid triangle pointing right, centred in
// the arrow row's cell.
// Like the grid's cells, only whole rows are drawn.
void IndicatorHeader::paintEvent(QPaintEvent* event) {
  const QRect wholeRows = WholeRowsArea(viewport()->size(), defaultSectionSize());
  QPaintEvent clipped = WholeRowsPaintEvent(*event, viewport()->size(), defaultSectionSize());
  if (clipped.region().isEmpty()) return;
  QHeaderView::paintEvent(&clipped);
  if (arrowRow_ < 0 || arrowRow_ >= count()) return;
  const QRect cell(0, sectionViewportPosition(arrowRow_), viewport()->width(), sectionSize(arrowRow_));
  if (!wholeRows.contains(cell)) return;
  const QPoint centre = cell.center();
  const QPolygon arrow({centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)});
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(palette().color(QPalette::WindowText));
  painter.drawPolygon(arrow);
}

}  // namespace quillmoor::app
