#include "app/WindowPlacement.h"

#include <algorithm>

namespace quillmoor::app {

QPoint CentredFramePosition(const QRect& available, const QSize& frameSize) {
  const int left = available.left() + std::max(0, (available.width() - frameSize.width()) / 2);
  const int top = available.top() + std::max(0, (available.height() - frameSize.height()) / 2);
  return {left, top};
}

}  // namespace quillmoor::app
