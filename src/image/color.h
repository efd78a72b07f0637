// Colours as the pictures hold them.
#pragma once

#include <cstdint>

namespace sprite2bmp {

/// A colour: red in the low byte, green in the second, blue in the third, the top byte 0.
using Color = std::uint32_t;

/// The colour of every pixel that no image covers: red 255, green 0, blue 255.
inline constexpr Color kBackground = 0xFF00FF;

constexpr std::uint8_t RedOf(Color color) { return color & 0xFF; }
constexpr std::uint8_t GreenOf(Color color) { return (color >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(Color color) { return (color >> 16) & 0xFF; }

constexpr Color MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return Color{red} | Color{green} << 8 | Color{blue} << 16;
}

}  // namespace sprite2bmp
