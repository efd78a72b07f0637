// Finds the palette index for a colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "archive/archive_encoder.h"
#include "archive/color_table.h"
#include "image/color.h"
#include "image/frame_pixels.h"

namespace sprite2bmp {

class ColorMatcher {
 public:
  static constexpr int kNoIndex = -1;

  explicit ColorMatcher(const ColorTable& table);

  /// The lowest index whose entry is exactly `color`; kNoIndex when none is. The background
  /// colour has no index: those pixels are left uncovered.
  int Exact(Color color) const {
    for (std::uint32_t slot = Slot(color);; slot = (slot + 1) & kSlotMask) {
      const std::uint32_t key = slots_[slot];
      if (key == (color | kUsed)) return indices_[slot];
      if (key == 0) return kNoIndex;
    }
  }

  /// The index whose entry lies nearest to `color`: the smallest sum of the squared differences
  /// of red, green and blue, the lowest index among equals. Entries of the background colour are
  /// never chosen; kNoIndex when every entry is one.
  int Nearest(Color color) const;

 private:
  static constexpr std::uint32_t kUsed = 0x0100'0000;
  static constexpr std::uint32_t kSlots = 1024;  // a quarter full at most: short probes
  static constexpr std::uint32_t kSlotMask = kSlots - 1;

  static std::uint32_t Slot(Color color) { return (color * 0x9E37'79B1u) >> 22; }

  ColorTable table_;
  std::array<std::uint32_t, kSlots> slots_{};  // colour | kUsed, or 0 for a free slot
  std::array<std::uint8_t, kSlots> indices_{};
};

/// A pixel whose colour no palette entry has.
struct UnmatchedPixel {
  int x = 0;
  int y = 0;
  Color color = 0;
};

/// What becomes of a colour that no entry has.
enum class UnmatchedColors { kFail, kNearest };

struct IndexingResult {
  /// The first pixel, row by row, that found no index; `out` is incomplete then.
  std::optional<UnmatchedPixel> unmatched;
  /// Pixels that took the nearest entry's colour.
  std::size_t changed = 0;
};

/// Turns a frame's colours into indices: kBackground into IndexedFrame::kTransparent, any other
/// colour into ColorMatcher::Exact(), or else, with kNearest, ColorMatcher::Nearest().
IndexingResult IndexFrame(const FramePixels& frame, const ColorMatcher& matcher,
                          UnmatchedColors unmatched, IndexedFrame& out);

}  // namespace sprite2bmp
