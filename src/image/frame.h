// The frame each image is drawn into, kept as the BMP file it will be saved as.
//
// Invariant: file_ holds the 54-byte header for width_ x height_ and then the rows, bottom row
// first, each BmpRowStride(width_) bytes with zero padding; it is empty when a side is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/color.h"
#include "image/bmp_format.h"

namespace sprite2bmp {

class Frame {
 public:
  /// An empty frame of 0 x 0 pixels.
  Frame() = default;

  void SetFillColor(TColor color) { fill_color_ = color; }

  /// Gives the frame a new size (each side 0 to 255); the pixels are undefined until Fill().
  /// Keeping the size keeps the memory.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Every pixel takes the fill colour.
  void Fill();

  /// Stores the colour at (x, y), counted from the top left; points outside are ignored.
  void SetPixel(std::int64_t x, std::int64_t y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* pixel = Row(static_cast<int>(y)) + static_cast<std::size_t>(x) * kBmpBytesPerPixel;
    pixel[0] = BlueOf(color);
    pixel[1] = GreenOf(color);
    pixel[2] = RedOf(color);
  }

  /// The stored bytes (blue, green, red per pixel) of row y, 0 <= y < Height().
  std::uint8_t* Row(int y) {
    return file_.data() + kBmpHeaderSize +
           static_cast<std::size_t>(height_ - 1 - y) * BmpRowStride(static_cast<std::size_t>(width_));
  }

  /// Row(y), or null when row y lies outside the frame or the frame has no pixels (a side of
  /// 0), 0 <= y.
  std::uint8_t* RowOrNull(int y) { return y < height_ && !file_.empty() ? Row(y) : nullptr; }

  /// The whole BMP file; empty when a side is 0.
  std::span<const std::uint8_t> BmpFile() const { return file_; }

 private:
  int width_ = 0;
  int height_ = 0;
  TColor fill_color_ = 0;
  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> fill_row_;  // one stored row of the fill colour
  TColor fill_row_color_ = 0;
};

}  // namespace sprite2bmp
