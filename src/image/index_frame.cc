/*
 * Resets a frame of palette entries by clearing just the box that may have changed. A new size or
 * uncovered index makes that box the whole frame, which the next Clear() resets before emptying
 * the box.
 */
#include "image/index_frame.h"

#include <cstring>

namespace sprite2bmp {

void IndexFrame::SetUncoveredIndex(std::uint8_t index) {
  if (index == uncovered_) return;
  uncovered_ = index;
  drawn_ = PixelBox{0, 0, width_, height_}.Within(width_, height_);
}

void IndexFrame::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  drawn_ = PixelBox{0, 0, width, height}.Within(width, height);
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Zero is a placeholder: uncovered_ may differ, and Clear() puts it in.
  entries_.assign(pixels, 0);
  coverage_.assign(pixels, 0);
}

void IndexFrame::Clear() {
  if (drawn_.Empty()) return;
  const auto from = static_cast<std::size_t>(drawn_.left);
  const auto bytes = static_cast<std::size_t>(drawn_.Width());
  for (int y = drawn_.top; y < drawn_.bottom; ++y) {
    std::memset(EntryRow(y) + from, uncovered_, bytes);
    std::memset(CoverageRow(y) + from, 0, bytes);
  }
  drawn_ = {};
}

}  // namespace sprite2bmp
