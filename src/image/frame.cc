/*
 * Keeps a picture as the bytes of a BMP file and repaints no more of it than it has to. A new size
 * or fill colour makes drawn_ the whole frame, drawing adds boxes to it, and Fill() repaints that
 * box and empties it. After a change of size or colour, Fill() therefore has to run before the
 * pixels can be relied on.
 */
#include "image/frame.h"

#include <algorithm>
#include <cstring>

namespace sprite2bmp {

void Frame::SetFillColor(Color color) {
  if (color == fill_color_) return;
  fill_color_ = color;
  drawn_ = {0, 0, width_, height_};
}

void Frame::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // Widths 3 and 4 both take 12 bytes a row, so the stride test in Fill() alone would keep a row
  // whose fourth pixel is still padding.
  fill_row_.clear();
  drawn_ = PixelBox{0, 0, width, height}.Within(width, height);
  if (width == 0 || height == 0) {
    file_.clear();
    return;
  }
  const std::size_t stride = BmpRowStride(static_cast<std::size_t>(width));
  file_.assign(kBmpHeaderSize + stride * static_cast<std::size_t>(height), 0);
  WriteBmpHeader(file_.data(), static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height));
}

void Frame::Fill() {
  if (file_.empty() || drawn_.Empty()) return;
  const std::size_t stride = BmpRowStride(static_cast<std::size_t>(width_));
  if (fill_row_.size() != stride || fill_row_color_ != fill_color_) {
    fill_row_.assign(stride, 0);  // padding stays zero
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      PutPixel(fill_row_.data() + x * kBmpBytesPerPixel, fill_color_);
    }
    fill_row_color_ = fill_color_;
  }
  if (drawn_ == PixelBox{0, 0, width_, height_}) {
    FillAll();
  } else {
    FillBox(drawn_);
  }
  drawn_ = {};
}

PixelBox Frame::VisibleBox(Color transparent) const {
  if (file_.empty()) return {};
  // Outside the drawn box every pixel has the fill colour.
  const PixelBox scan = transparent == fill_color_ ? drawn_ : PixelBox{0, 0, width_, height_};
  auto visible_at = [&](const std::uint8_t* row, int x) {
    return PixelAt(row + static_cast<std::size_t>(x) * kBmpBytesPerPixel) != transparent;
  };
  PixelBox visible;
  for (int y = scan.top; y < scan.bottom; ++y) {
    const std::uint8_t* row = Row(y);
    int left = scan.left;
    while (left < scan.right && !visible_at(row, left)) ++left;
    if (left == scan.right) continue;
    // This scan needs no bound: the pixel at left is visible, so it stops there at the latest.
    int right = scan.right;
    while (!visible_at(row, right - 1)) --right;
    visible = visible.Union({left, y, right, y + 1});
  }
  return visible;
}

void Frame::FillAll() {
  // One row, then copies of what is done so far, doubling: a handful of large copies instead
  // of one small copy per row.
  const std::size_t stride = fill_row_.size();
  std::uint8_t* const pixels = file_.data() + kBmpHeaderSize;
  const std::size_t total = stride * static_cast<std::size_t>(height_);
  std::memcpy(pixels, fill_row_.data(), stride);
  // With 5 rows, the copies after the first row are of 1, 2 and 1 rows, the last cut short by
  // min(). A copy is never longer than done, so source and target do not overlap.
  for (std::size_t done = stride; done < total; done *= 2) {
    std::memcpy(pixels + done, pixels, std::min(done, total - done));
  }
}

// fill_row_ is laid out like a stored row, so one byte offset serves both sides of the copy.
void Frame::FillBox(const PixelBox& box) {
  const std::size_t from = static_cast<std::size_t>(box.left) * kBmpBytesPerPixel;
  const std::size_t bytes = static_cast<std::size_t>(box.Width()) * kBmpBytesPerPixel;
  for (int y = box.top; y < box.bottom; ++y) {
    std::memcpy(Row(y) + from, fill_row_.data() + from, bytes);
  }
}

}  // namespace sprite2bmp
