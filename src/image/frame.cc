#include "image/frame.h"

#include <algorithm>
#include <cstring>

namespace sprite2bmp {

void Frame::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  fill_row_.clear();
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
  if (file_.empty()) return;
  const std::size_t stride = BmpRowStride(static_cast<std::size_t>(width_));
  if (fill_row_.size() != stride || fill_row_color_ != fill_color_) {
    fill_row_.assign(stride, 0);  // padding stays zero
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      PutPixel(fill_row_.data() + x * kBmpBytesPerPixel, fill_color_);
    }
    fill_row_color_ = fill_color_;
  }
  // One row, then copies of what is done so far, doubling: a handful of large copies instead
  // of one small copy per row.
  std::uint8_t* const pixels = file_.data() + kBmpHeaderSize;
  const std::size_t total = stride * static_cast<std::size_t>(height_);
  std::memcpy(pixels, fill_row_.data(), stride);
  for (std::size_t done = stride; done < total; done *= 2) {
    std::memcpy(pixels + done, pixels, std::min(done, total - done));
  }
}

}  // namespace sprite2bmp
