/*
 * Builds a sprite archive from one seed: a colour table, a frame size, then one to five images,
 * each with a place, a size and data that is stored, run-length, random or absent, all handed to
 * BuildArchive together. One Dice is passed through all the helpers, so the order of draws
 * matters: adding, dropping or moving a draw changes what a seed gives from there on.
 */
#include "support/random_archive.h"

#include <algorithm>
#include <random>

namespace sprite2bmp::test_support {
namespace {

// Raw outputs of the Mersenne twister are the same everywhere; library distributions are not.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  /// Uniform enough in [0, bound).
  unsigned Below(unsigned bound) { return static_cast<unsigned>(engine_() % bound); }
  // Takes one draw; n must not be 0, as Below divides by it.
  bool OneIn(unsigned n) { return Below(n) == 0; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

ColorTable RandomColors(Dice& dice) {
  ColorTable colors{};
  const Color few[] = {0x000000, 0xFFFFFF, 0x123456, 0x00FF00, kBackground};
  for (Color& color : colors) {
    if (dice.OneIn(4)) {
      color = few[dice.Below(5)];
    } else {
      color = MakeColor(dice.Byte(), dice.Byte(), dice.Byte());
    }
  }
  return colors;
}

Bytes Indices(Dice& dice, unsigned count) {
  Bytes out;
  for (unsigned i = 0; i < count; ++i) out.push_back(dice.Byte());
  return out;
}

// Height + 1 rows of items whose pixel counts ignore the width; the extra row may draw.
Bytes RunLengthData(Dice& dice, unsigned width, unsigned height) {
  Bytes out;
  for (unsigned row = 0; row <= height; ++row) {
    // The extra row, at index height, is empty two times in three, the others one time in six. An
    // empty row is just its end byte.
    const bool empty = row == height ? !dice.OneIn(3) : dice.OneIn(6);
    for (unsigned items = empty ? 0 : 1 + dice.Below(4); items > 0; --items) {
      if (dice.OneIn(2)) {
        const unsigned count = 1 + dice.Below(dice.OneIn(4) ? 127 : width + 2);
        // A count of 1 to 127 leaves the top bit clear and avoids 0x00, which ends a row. At width
        // 200 a draw of 202 is cut to 127.
        out.push_back(static_cast<std::uint8_t>(std::min(count, 127u)));
        const Bytes indices = Indices(dice, std::min(count, 127u));
        out.insert(out.end(), indices.begin(), indices.end());
      } else {
        const unsigned count = dice.Below(dice.OneIn(4) ? 128 : width + 2);
        // At most 0x80 | 126 = 0xFE, because 0xFF ends a row.
        out.push_back(static_cast<std::uint8_t>(0x80 | dice.Below(dice.OneIn(4) ? 127 : 8)));
        out.push_back(
            static_cast<std::uint8_t>((dice.OneIn(2) ? 0x80 : 0) | std::min(count, 127u)));
        const Bytes indices = Indices(dice, std::min(count, 127u));
        out.insert(out.end(), indices.begin(), indices.end());
      }
    }
    out.push_back(dice.OneIn(4) ? 0xFF : 0x00);
  }
  // Exactly width x height bytes is the size of a stored image. At width 2 and height 1, two empty
  // rows make 2 bytes, so a third is added.
  if (out.size() == std::size_t{width} * height) out.push_back(0x00);
  return out;
}

unsigned Side(Dice& dice) {
  if (dice.OneIn(30)) return 0;
  if (dice.OneIn(8)) return 250 + dice.Below(6);
  return 1 + dice.Below(24);
}

}  // namespace

RandomArchive MakeRandomArchive(std::uint32_t seed) {
  Dice dice(seed);
  RandomArchive result;
  result.colors = RandomColors(dice);
  const unsigned frame_width = Side(dice);
  const unsigned frame_height = std::min(Side(dice), 40u);
  std::vector<ArchiveImage> images;
  for (unsigned n = 1 + dice.Below(5); n > 0; --n) {
    const auto place = [&](unsigned frame_side) {
      // Mostly inside, sometimes across the edge or beyond it.
      return static_cast<std::uint8_t>(dice.OneIn(6) ? dice.Below(256)
                                                     : dice.Below(frame_side + 1));
    };
    const std::uint8_t x = place(frame_width);
    const std::uint8_t y = place(frame_height);
    // The + 1 makes the limit inclusive: a frame 253 wide gives 0 to 255, which still fits the
    // byte.
    const auto width = static_cast<std::uint8_t>(dice.Below(std::min(frame_width + 4, 255u) + 1));
    const auto height = static_cast<std::uint8_t>(dice.Below(std::min(frame_height + 4, 60u) + 1));
    const unsigned kind = dice.Below(8);
    if (kind < 3) {
      images.emplace_back(x, y, width, height, Indices(dice, unsigned{width} * height));
    } else if (kind < 7) {
      images.emplace_back(x, y, width, height, RunLengthData(dice, width, height));
    } else if (kind == 7 && !images.empty() && dice.OneIn(2)) {
      // Data that another image's offset points at, or no data at all.
      images.emplace_back(x, y, width, height, Bytes{}, dice.Below(2000));
    } else {
      // Takes 0 to 63 bytes whatever the image's size. A first image of kind 7 also lands here.
      images.emplace_back(x, y, width, height, Indices(dice, dice.Below(64)));
    }
  }
  result.archive = BuildArchive(static_cast<std::uint8_t>(frame_width),
                                static_cast<std::uint8_t>(frame_height), images);
  // The last image's data may stop early: the decoder then repeats what it read last.
  if (dice.OneIn(4) && result.archive.size() > 12) {
    // Drops 1 to 8 bytes; with at least 13 present the size cannot wrap.
    result.archive.resize(result.archive.size() - 1 - dice.Below(8));
  }
  return result;
}

}  // namespace sprite2bmp::test_support
