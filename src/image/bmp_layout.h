// The layout of an uncompressed 24-bit BMP file: the one place that knows how a pixel is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/color.h"

namespace sprite2bmp {

inline constexpr std::size_t kBmpHeaderSize = 14 + 40;
inline constexpr std::size_t kBmpBytesPerPixel = 3;

/// Bytes per stored row: three per pixel, padded with zeros to a multiple of 4.
constexpr std::size_t BmpRowStride(std::size_t width) {
  return (width * kBmpBytesPerPixel + 3) & ~std::size_t{3};
}

/// A pixel as stored (blue, green, red) followed by a spare byte, so that drawing a run is one
/// 4-byte store per pixel whose spare byte the next pixel overwrites.
inline std::uint32_t PackedPixel(Color color) {
  const std::uint8_t bytes[4] = {BlueOf(color), GreenOf(color), RedOf(color), 0};
  std::uint32_t packed;
  std::memcpy(&packed, bytes, sizeof packed);
  return packed;
}

/// Stores `color` at `out` (three bytes).
inline void PutPixel(std::uint8_t* out, Color color) {
  out[0] = BlueOf(color);
  out[1] = GreenOf(color);
  out[2] = RedOf(color);
}

/// The colour stored at `in`.
constexpr Color PixelAt(const std::uint8_t* in) { return MakeColor(in[2], in[1], in[0]); }

/// Writes the 54-byte file and information headers for a bottom-up 24-bit image.
void WriteBmpHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height);

}  // namespace sprite2bmp
