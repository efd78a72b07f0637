// The frame each image is drawn into, kept as the BMP file it will be saved as.
//
// Invariant: file_ holds the 54-byte header for width_ x height_ and then the rows, bottom row
// first, each BmpRowStride(width_) bytes with zero padding; it is empty when a side is 0. Every
// pixel outside drawn_ has the fill colour, once Fill() has run for the current size and colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bmp_layout.h"
#include "image/color.h"
#include "image/pixel_box.h"
#include "image/pixel_rows.h"

namespace sprite2bmp {

class Frame {
 public:
  /// An empty frame of 0 x 0 pixels.
  Frame() = default;

  void SetFillColor(Color color);

  /// Gives the frame a new size (each side 0 to 255); the pixels are undefined until Fill().
  /// Keeping the size keeps the memory.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Every pixel takes the fill colour. Only the drawn box is refilled when the rest already
  /// has it, so a small image in a large frame costs little.
  void Fill();

  /// Records that the pixels of `box` (clipped to the frame) may have changed since Fill().
  /// Whoever writes through Row() says so here.
  void MarkDrawn(const PixelBox& box) { drawn_ = drawn_.Union(box.Within(width_, height_)); }

  /// The box outside which every pixel has the fill colour since the last Fill().
  const PixelBox& Drawn() const { return drawn_; }

  /// The smallest box holding every pixel whose colour is not `transparent`; empty when there
  /// is none.
  PixelBox VisibleBox(Color transparent) const;

  /// Stores the colour at (x, y), counted from the top left; points outside are ignored.
  void SetPixel(std::int64_t x, std::int64_t y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const int column = static_cast<int>(x);
    const int row = static_cast<int>(y);
    PutPixel(Row(row) + static_cast<std::size_t>(column) * kBmpBytesPerPixel, color);
    MarkDrawn({column, row, column + 1, row + 1});
  }

  /// The colour at (x, y), 0 <= x < Width(), 0 <= y < Height().
  Color GetPixel(int x, int y) const {
    return PixelAt(Row(y) + static_cast<std::size_t>(x) * kBmpBytesPerPixel);
  }

  /// The stored bytes (blue, green, red per pixel) of row y, 0 <= y < Height(). Writers report
  /// what they change with MarkDrawn().
  std::uint8_t* Row(int y) { return file_.data() + RowOffset(y); }
  const std::uint8_t* Row(int y) const { return file_.data() + RowOffset(y); }

  /// Row(y), or null when row y lies outside the frame or the frame has no pixels (a side of
  /// 0), 0 <= y.
  std::uint8_t* RowOrNull(int y) { return y < height_ && !file_.empty() ? Row(y) : nullptr; }

  /// The pixels, top row first; no rows when a side is 0.
  PixelRows Rows() const {
    if (file_.empty()) return {width_, height_, nullptr, 0};
    return {width_, height_, Row(0),
            -static_cast<std::ptrdiff_t>(BmpRowStride(static_cast<std::size_t>(width_)))};
  }

  /// The whole BMP file; empty when a side is 0.
  std::span<const std::uint8_t> BmpFile() const { return file_; }

 private:
  void FillAll();
  void FillBox(const PixelBox& box);

  std::size_t RowOffset(int y) const {
    return kBmpHeaderSize + static_cast<std::size_t>(height_ - 1 - y) *
                                BmpRowStride(static_cast<std::size_t>(width_));
  }

  int width_ = 0;
  int height_ = 0;
  Color fill_color_ = 0;
  PixelBox drawn_;  // the whole frame until it has been filled once
  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> fill_row_;  // one stored row of the fill colour
  Color fill_row_color_ = 0;
};

}  // namespace sprite2bmp
