#include "app/IndicatorHeader.h"

#include <QPainter>
#include <QPolygon>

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
void IndicatorHeader::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  if (arrowRow_ < 0 || arrowRow_ >= count()) return;
  const QRect cell(0, sectionViewportPosition(arrowRow_), viewport()->width(), sectionSize(arrowRow_));
  if (!cell.intersects(viewport()->rect())) return;
  const QPoint centre = cell.center();
  const QPolygon arrow({centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)});
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(palette().color(QPalette::WindowText));
  painter.drawPolygon(arrow);
}

}  // namespace quillmoor::app
