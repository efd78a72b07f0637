/*
 * Enlarges pictures by widening each source row once, then copying the finished row for the scale
 * - 1 rows below it. Colour pixels and palette entries take the same path, but colour pixels can
 * also be drawn straight into rows the caller owns. Enlarged results are packed without padding
 * and point into the caller's buffer.
 */
#include "image/pixel_scale.h"

#include <cstring>

#include "image/bmp_layout.h"

namespace sprite2bmp {

void ScaleRow(const std::uint8_t* in, int width, int scale, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, in += kBmpBytesPerPixel) {
    for (int i = 0; i < scale; ++i, out += kBmpBytesPerPixel) {
      std::memcpy(out, in, kBmpBytesPerPixel);
    }
  }
}

void DrawScaled(const PixelRows& pixels, int scale, std::uint8_t* to, std::ptrdiff_t stride) {
  const std::size_t row_bytes =
      static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(scale) * kBmpBytesPerPixel;
  for (int y = 0; y < pixels.height; ++y) {
    // Source row y starts at target row y * scale: at scale 3, row 2 fills rows 6 to 8. Signed
    // arithmetic lets a negative stride work too.
    std::uint8_t* first = to + static_cast<std::ptrdiff_t>(y) * scale * stride;
    const std::uint8_t* in = pixels.Row(y);
    if (scale == 1) {
      std::memcpy(first, in, row_bytes);
      continue;
    }
    ScaleRow(in, pixels.width, scale, first);
    // Copies row_bytes rather than the stride, so padding between target rows keeps its bytes.
    for (int i = 1; i < scale; ++i) std::memcpy(first + i * stride, first, row_bytes);
  }
}

PixelRows ScalePixels(const PixelRows& pixels, int scale, std::vector<std::uint8_t>& buffer) {
  if (scale == 1) return pixels;
  const int width = pixels.width * scale;
  const int height = pixels.height * scale;
  const auto stride =
      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(width) * kBmpBytesPerPixel);
  // This may move the buffer's memory, so `pixels` must not point into it.
  buffer.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  DrawScaled(pixels, scale, buffer.data(), stride);
  return {width, height, buffer.data(), stride};
}

void ScaleEntryRow(const std::uint8_t* in, int width, int scale, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += scale)
    std::memset(out, in[x], static_cast<std::size_t>(scale));
}

IndexRows ScaleEntries(const IndexRows& entries, int scale, std::vector<std::uint8_t>& buffer) {
  if (scale == 1) return entries;
  const int width = entries.width * scale;
  const int height = entries.height * scale;
  const auto stride = static_cast<std::size_t>(width);
  buffer.resize(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < entries.height; ++y) {
    std::uint8_t* first = buffer.data() + static_cast<std::size_t>(y * scale) * stride;
    ScaleEntryRow(entries.Row(y), entries.width, scale, first);
    for (int i = 1; i < scale; ++i)
      std::memcpy(first + static_cast<std::size_t>(i) * stride, first, stride);
  }
  // These rows last until `buffer` is resized or destroyed; another call with the same buffer
  // overwrites them.
  return {width, height, buffer.data(), static_cast<std::ptrdiff_t>(stride)};
}

}  // namespace sprite2bmp
