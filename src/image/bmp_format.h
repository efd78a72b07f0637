// The layout of an uncompressed 24-bit BMP file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sprite2bmp {

inline constexpr std::size_t kBmpHeaderSize = 14 + 40;
inline constexpr std::size_t kBmpBytesPerPixel = 3;

/// Bytes per stored row: three per pixel, padded with zeros to a multiple of 4.
constexpr std::size_t BmpRowStride(std::size_t width) {
  return (width * kBmpBytesPerPixel + 3) & ~std::size_t{3};
}

/// Writes the 54-byte file and information headers for a bottom-up 24-bit image.
void WriteBmpHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height);

}  // namespace sprite2bmp
