#include "app/IndicatorHeader.h"

#include <QPainter>
#include <QPolygon>

namespace quillmoor::app {

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
  setSectionsClickable(false);
  setHighlightSections(false);
}

void IndicatorHeader::SetArrowRow(int row) {
  if (row == arrowRow_) return;
  arrowRow_ = row;
  viewport()->update();
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QHeaderView::paintSection(painter, rect, logicalIndex);
  if (logicalIndex != arrowRow_) return;
  // A small solid triangle pointing right, centred in the cell.
  const QPoint centre = rect.center();
  const QPolygon arrow({centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)});
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(palette().color(QPalette::WindowText));
  painter->setBrush(palette().color(QPalette::WindowText));
  painter->drawPolygon(arrow);
  painter->restore();
}

}  // namespace quillmoor::app
