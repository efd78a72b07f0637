// The frame each image is drawn into, kept as the BMP file it will be saved as.
//
// Invariant: file_ holds the 54-byte header for width_ x height_ and then the rows, bottom row
// first, each BmpRowStride(width_) bytes with zero padding; it is empty when a side is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bmp_layout.h"
#include "image/color.h"

namespace sprite2bmp {

class Frame {
 public:
  /// An empty frame of 0 x 0 pixels.
  Frame() = default;

  void SetFillColor(Color color) { fill_color_ = color; }

  /// Gives the frame a new size (each side 0 to 255); the pixels are undefined until Fill().
  /// Keeping the size keeps the memory.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Every pixel takes the fill colour.
  void Fill();

  /// Stores the colour at (x, y), counted from the top left; points outside are ignored.
  void SetPixel(std::int64_t x, std::int64_t y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    PutPixel(Row(static_cast<int>(y)) + static_cast<std::size_t>(x) * kBmpBytesPerPixel, color);
  }

  /// The colour at (x, y), 0 <= x < Width(), 0 <= y < Height().
  Color GetPixel(int x, int y) const {
    return PixelAt(Row(y) + static_cast<std::size_t>(x) * kBmpBytesPerPixel);
  }

  /// The stored bytes (blue, green, red per pixel) of row y, 0 <= y < Height().
  std::uint8_t* Row(int y) { return file_.data() + RowOffset(y); }
  const std::uint8_t* Row(int y) const { return file_.data() + RowOffset(y); }

  /// Row(y), or null when row y lies outside the frame or the frame has no pixels (a side of
  /// 0), 0 <= y.
  std::uint8_t* RowOrNull(int y) { return y < height_ && !file_.empty() ? Row(y) : nullptr; }

  /// The whole BMP file; empty when a side is 0.
  std::span<const std::uint8_t> BmpFile() const { return file_; }

 private:
  std::size_t RowOffset(int y) const {
    return kBmpHeaderSize + static_cast<std::size_t>(height_ - 1 - y) *
                                BmpRowStride(static_cast<std::size_t>(width_));
  }

  int width_ = 0;
  int height_ = 0;
  Color fill_color_ = 0;
  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> fill_row_;  // one stored row of the fill colour
  Color fill_row_color_ = 0;
};

}  // namespace sprite2bmp
