/*
 * Builds the 54 header bytes by passing one output pointer through little-endian writers that each
 * return the position after their field, so the order of the calls is the file layout.
 */
#include "image/bmp_layout.h"

namespace sprite2bmp {
namespace {

// Storing byte by byte makes the result independent of the host's byte order and of the alignment
// of `out`; bits above the low 16 are dropped.
std::uint8_t* PutLittleEndian16(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  return out + 2;
}

std::uint8_t* PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  out = PutLittleEndian16(out, value & 0xFFFF);
  return PutLittleEndian16(out, value >> 16);
}

}  // namespace

void WriteBmpHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height) {
  // Padding counts: 5 x 2 pixels give a stride of 16, so 32 bytes here and 86 for the whole file.
  // Both sums must fit in 32 bits.
  const auto pixel_bytes = static_cast<std::uint32_t>(BmpRowStride(width) * height);
  *out++ = 'B';
  *out++ = 'M';
  out = PutLittleEndian32(out, static_cast<std::uint32_t>(kBmpHeaderSize) + pixel_bytes);
  out = PutLittleEndian16(out, 0);                                           // reserved
  out = PutLittleEndian16(out, 0);                                           // reserved
  out = PutLittleEndian32(out, static_cast<std::uint32_t>(kBmpHeaderSize));  // pixel array offset
  out = PutLittleEndian32(out, 40);  // information header size
  out = PutLittleEndian32(out, width);
  out = PutLittleEndian32(out, height);  // positive: bottom row first
  out = PutLittleEndian16(out, 1);       // planes
  out = PutLittleEndian16(out, 24);      // bits per pixel
  out = PutLittleEndian32(out, 0);       // no compression
  out = PutLittleEndian32(out, pixel_bytes);
  out = PutLittleEndian32(out, 0);  // horizontal resolution
  out = PutLittleEndian32(out, 0);  // vertical resolution
  out = PutLittleEndian32(out, 0);  // colours used
  PutLittleEndian32(out, 0);        // important colours
}

}  // namespace sprite2bmp
