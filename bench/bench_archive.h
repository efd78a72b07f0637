// Deterministic archives and palettes for the benchmarks: random image sizes and places, half of
// the images stored plainly and half run-length encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sprite2bmp::bench {

using Bytes = std::vector<std::uint8_t>;

/// A small, fast generator whose sequence is the same on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  /// Uniform in [0, bound), bound > 0.
  std::uint32_t Below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
  }

 private:
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t state_;
};

/// One image's pixels: colour indices, with `kHole` for pixels that run-length data skips.
struct BenchImage {
  static constexpr int kHole = -1;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::vector<int> pixels;  // height rows of width entries
};

/// An image of random size (1 to `frame` on each side) and place inside a square frame. Holes,
/// when `holes` is set, come in runs so that run-length data has skips and literals.
BenchImage RandomImage(Random& random, int frame, bool holes);

/// `width` x `height` indices, row by row; holes become index 0.
Bytes StoredData(const BenchImage& image);

/// Height + 1 rows of skip, literal and terminator items. Never exactly width x height bytes
/// long, so that it cannot pass for stored data.
Bytes RunLengthData(const BenchImage& image);

/// An archive of `count` images in `frame` x `frame` frames; even images are stored, odd ones
/// run-length encoded. The same seed gives the same bytes.
Bytes BuildBenchArchive(int count, int frame, std::uint64_t seed);

/// A full-length palette file (10 + 8 x 256 bytes) of varied colours.
Bytes BuildBenchPalette(std::uint64_t seed);

}  // namespace sprite2bmp::bench
