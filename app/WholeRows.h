// The grid shows whole rows only, as the design's grid did: the strip below
// the last row that fits whole stays empty instead of showing a cut row.
#pragma once

#include <QPaintEvent>
#include <QRect>
#include <QSize>

namespace quillmoor::app {

// The part of a viewport of viewportSize that whole rows of rowHeight cover,
// from its top.
QRect WholeRowsArea(const QSize& viewportSize, int rowHeight);

// event's region narrowed to that part, for a view to paint instead of event.
QPaintEvent WholeRowsPaintEvent(const QPaintEvent& event, const QSize& viewportSize, int rowHeight);

}  // namespace quillmoor::app
