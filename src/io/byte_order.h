// Numbers in files whose bytes run from the most significant: the archive's and PNG's.
#pragma once

#include <cstdint>
#include <vector>

namespace sprite2bmp {

/// The big-endian number in the 2 bytes at `bytes`.
constexpr std::uint16_t ReadBigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

/// The big-endian number in the 4 bytes at `bytes`.
constexpr std::uint32_t ReadBigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

/// Writes `value` into the 2 bytes at `out`, most significant first.
constexpr void PutBigEndian16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

/// Writes `value` into the 4 bytes at `out`, most significant first.
constexpr void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

/// Appends `value`'s 2 bytes to `out`, most significant first.
inline void AppendBigEndian16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  PutBigEndian16(out.data() + out.size() - 2, value);
}

/// Appends `value`'s 4 bytes to `out`, most significant first.
inline void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  PutBigEndian32(out.data() + out.size() - 4, value);
}

}  // namespace sprite2bmp
