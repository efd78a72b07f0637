// Colours and the colour table.
#pragma once

#include <array>
#include <cstdint>

namespace sprite2bmp {

/// A colour: red in the low byte, green in the second, blue in the third, the top byte 0.
using TColor = std::uint32_t;

/// The background: red 255, green 0, blue 255.
inline constexpr TColor clFuchsia = 0xFF00FF;

/// Turns the colour indices of the pixel data into colours.
using TColorTable = std::array<TColor, 256>;

constexpr std::uint8_t RedOf(TColor color) { return color & 0xFF; }
constexpr std::uint8_t GreenOf(TColor color) { return (color >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(TColor color) { return (color >> 16) & 0xFF; }

}  // namespace sprite2bmp
