// Where the window first appears on a screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quillmoor::app {

// The top-left corner of a frame of frameSize centred on the screen's
// available area, but never with any part above or left of it: on an area
// smaller than the frame (a small screen, or large scaling) the frame starts
// at the area's top-left corner, so its title bar stays reachable.
QPoint CentredFramePosition(const QRect& available, const QSize& frameSize);

}  // namespace quillmoor::app
