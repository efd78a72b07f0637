// Enlarging pictures by whole numbers, for previews: every pixel becomes a square of one colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixel_rows.h"

namespace sprite2bmp {

/// The largest factor --scale takes: a 255 x 255 frame stays under 2,048 pixels a side.
inline constexpr int kMaxScale = 8;

/// What sprite2bmp says of --scale `scale`, as its option parser words it; empty in range.
inline std::string ScaleRefusal(int scale) {
  if (scale >= 1 && scale <= kMaxScale) return {};
  return "--scale: Value " + std::to_string(scale) + " not in range 1 to " +
         std::to_string(kMaxScale);
}

/// `pixels` enlarged `scale` times (1 or more) in each direction by repeating pixels and rows,
/// held in `buffer`, whose memory is reused; `pixels` itself when `scale` is 1.
PixelRows ScalePixels(const PixelRows& pixels, int scale, std::vector<std::uint8_t>& buffer);

/// The same for palette entries, one byte a pixel.
IndexRows ScaleEntries(const IndexRows& entries, int scale, std::vector<std::uint8_t>& buffer);

/// Writes the `width` entries at `in` each repeated `scale` times side by side at `out`.
void ScaleEntryRow(const std::uint8_t* in, int width, int scale, std::uint8_t* out);

/// Writes the `width` pixels at `in` each repeated `scale` times side by side at `out`.
void ScaleRow(const std::uint8_t* in, int width, int scale, std::uint8_t* out);

/// Writes `pixels` enlarged `scale` times into the rows `to` (`stride` bytes apart), which have
/// room for them.
void DrawScaled(const PixelRows& pixels, int scale, std::uint8_t* to, std::ptrdiff_t stride);

}  // namespace sprite2bmp
