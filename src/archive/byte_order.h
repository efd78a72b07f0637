// Every multi-byte number in an archive is big-endian.
#pragma once

#include <cstdint>

namespace sprite2bmp {

/// The big-endian number held in `bytes`, in host order.
constexpr std::uint16_t ReadBigEndian16(const std::uint8_t (&bytes)[2]) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

/// The big-endian number held in `bytes`, in host order.
constexpr std::uint32_t ReadBigEndian32(const std::uint8_t (&bytes)[4]) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace sprite2bmp
