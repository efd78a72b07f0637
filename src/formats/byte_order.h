// Byte-order helpers: every multi-byte number in an archive is big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sprite2bmp {

constexpr std::uint16_t SwapWord(std::uint16_t value) {
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

constexpr std::uint32_t SwapLong(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

/// The big-endian number held in `bytes`, in host order.
inline std::uint16_t BigEndianWord(const std::uint8_t (&bytes)[2]) {
  std::uint16_t raw;
  std::memcpy(&raw, bytes, sizeof raw);
  return std::endian::native == std::endian::little ? SwapWord(raw) : raw;
}

/// The big-endian number held in `bytes`, in host order.
inline std::uint32_t BigEndianLong(const std::uint8_t (&bytes)[4]) {
  std::uint32_t raw;
  std::memcpy(&raw, bytes, sizeof raw);
  return std::endian::native == std::endian::little ? SwapLong(raw) : raw;
}

}  // namespace sprite2bmp
