#include "app/WholeRows.h"

#include <algorithm>

namespace quillmoor::app {

QRect WholeRowsArea(const QSize& viewportSize, int rowHeight) {
  const int height = rowHeight > 0 ? viewportSize.height() / rowHeight * rowHeight : viewportSize.height();
  return {0, 0, viewportSize.width(), std::max(height, 0)};
}

QPaintEvent WholeRowsPaintEvent(const QPaintEvent& event, const QSize& viewportSize, int rowHeight) {
  return QPaintEvent(event.region() & WholeRowsArea(viewportSize, rowHeight));
}

}  // namespace quillmoor::app
