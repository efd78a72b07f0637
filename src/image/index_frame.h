// A frame of palette entries, each marked covered or not: what an image drew, before any colour
// is applied, or what a picture's colours matched, before it is encoded.
//
// Invariant: entries_ and coverage_ hold width_ x height_ bytes each, top row first. Every pixel
// outside drawn_ is uncovered and holds the uncovered index, once Clear() has run for the
// current size and index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/pixel_box.h"
#include "image/pixel_rows.h"

namespace sprite2bmp {

class IndexFrame {
 public:
  /// An empty frame of 0 x 0 pixels.
  IndexFrame() = default;

  /// The entry that uncovered pixels hold, so that Rows() can be written as it is.
  void SetUncoveredIndex(std::uint8_t index);
  std::uint8_t UncoveredIndex() const { return uncovered_; }

  /// Gives the frame a new size; the pixels are undefined until Clear() or until each is written.
  /// Keeping the size keeps the memory.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Every pixel becomes uncovered. Only the drawn box is cleared when the rest already is.
  void Clear();

  /// Records that the pixels of `box` (clipped to the frame) may have changed since Clear().
  void MarkDrawn(const PixelBox& box) { drawn_ = drawn_.Union(box.Within(width_, height_)); }

  /// The entries of row y, 0 <= y < Height(); the uncovered index where nothing covers a pixel.
  std::uint8_t* EntryRow(int y) { return entries_.data() + RowOffset(y); }
  const std::uint8_t* EntryRow(int y) const { return entries_.data() + RowOffset(y); }
  /// 1 where a pixel of row y is covered, 0 where not.
  std::uint8_t* CoverageRow(int y) { return coverage_.data() + RowOffset(y); }
  const std::uint8_t* CoverageRow(int y) const { return coverage_.data() + RowOffset(y); }

  /// The entry at (x, y), 0 <= x < Width(), 0 <= y < Height().
  std::uint8_t Entry(int x, int y) const { return EntryRow(y)[x]; }
  /// Whether (x, y) is covered: drawn by an image, or to be drawn by one.
  bool Covered(int x, int y) const { return CoverageRow(y)[x] != 0; }

  /// The entries, top row first; no rows when a side is 0.
  IndexRows Rows() const {
    if (entries_.empty()) return {width_, height_, nullptr, 0};
    return {width_, height_, entries_.data(), width_};
  }

 private:
  std::size_t RowOffset(int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }

  int width_ = 0;
  int height_ = 0;
  std::uint8_t uncovered_ = 0;
  PixelBox drawn_;  // the whole frame until it has been cleared once
  std::vector<std::uint8_t> entries_;
  std::vector<std::uint8_t> coverage_;
};

}  // namespace sprite2bmp
