#include "app/DesignScale.h"

#include <cmath>

namespace quillmoor::app {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

}  // namespace

DesignScale::DesignScale(double logicalDpi, int windowFontPixels, const std::function<int(int)>& textHeightAt)
    : windowFontPixels_(MulDiv(windowFontPixels, static_cast<int>(std::lround(logicalDpi)), kDesignDpi)),
      textHeight_(textHeightAt(windowFontPixels_)) {
  if (textHeight_ <= 0) textHeight_ = kDesignTextHeight;
}

int DesignScale::Scaled(int designPixels) const {
  if (textHeight_ == kDesignTextHeight) return designPixels;
  return MulDiv(designPixels, textHeight_, kDesignTextHeight);
}

}  // namespace quillmoor::app
