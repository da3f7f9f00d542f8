// How the design's pixel values map to the screen: the window's font grows
// with the logical resolution, and when its text is not 13 pixels tall every
// edge, control font and the client size grow by the same ratio. At 96
// logical dots per inch nothing changes. Qt's own device-pixel scaling comes
// on top of this.
#pragma once

#include <functional>

namespace quillmoor::app {

class DesignScale {
 public:
  static constexpr int kDesignDpi = 96;
  static constexpr int kDesignTextHeight = 13;

  // textHeightAt(pixels): the design text height of the window's font at
  // that pixel height.
  DesignScale(double logicalDpi, int windowFontPixels, const std::function<int(int)>& textHeightAt);

  int WindowFontPixels() const { return windowFontPixels_; }
  // An edge, a size or a control's own font height, in screen pixels.
  int Scaled(int designPixels) const;

 private:
  int windowFontPixels_;
  int textHeight_;
};

}  // namespace quillmoor::app
