// A rectangle of pixels in a frame.
#pragma once

#include <algorithm>

namespace sprite2bmp {

/// Columns left to right - 1 and rows top to bottom - 1; empty when either side is 0 or less.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }

  /// The smallest box holding both; an empty box adds nothing.
  PixelBox Union(const PixelBox& other) const {
    if (other.Empty()) return *this;
    if (Empty()) return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }

  /// The part inside a frame of `width` x `height`, the empty box {0, 0, 0, 0} when none is.
  PixelBox Within(int width, int height) const {
    const PixelBox clipped{std::max(left, 0), std::max(top, 0), std::min(right, width),
                           std::min(bottom, height)};
    return clipped.Empty() ? PixelBox{} : clipped;
  }

  bool operator==(const PixelBox&) const = default;
};

}  // namespace sprite2bmp
