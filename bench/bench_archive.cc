/*
 * Draws random images, encodes them either as plain indices or as skip and literal items, and
 * packs the results into archive bytes. One generator runs through the images in turn, so the
 * number and order of draws decide every later image. Holes stay as kHole in the int pixels until
 * an encoder turns them into index 0 or into skips.
 */
#include "bench_archive.h"

#include <algorithm>

#include "support/archive_builder.h"

namespace sprite2bmp::bench {
namespace {

// A literal count must stay below 0x80, because bytes from there up encode skips.
constexpr int kMaxRun = 127;

// Appends `count` pixels of `row` from `from` as plain literal runs.
void PutLiterals(Bytes& out, const int* row, int from, int count) {
  // A count of 0 writes nothing; a run byte of 0 would read as the end of the row.
  while (count > 0) {
    const int run = std::min(count, kMaxRun);
    out.push_back(static_cast<std::uint8_t>(run));
    for (int i = 0; i < run; ++i) out.push_back(static_cast<std::uint8_t>(row[from + i]));
    from += run;
    count -= run;
  }
}

}  // namespace

BenchImage RandomImage(Random& random, int frame, bool holes) {
  BenchImage image;
  const auto side = static_cast<std::uint32_t>(frame);
  image.width = static_cast<std::uint8_t>(1 + random.Below(side));
  image.height = static_cast<std::uint8_t>(1 + random.Below(side));
  // The size is drawn first, so the offset can be limited to what is left: a width of 100 in a
  // frame of 128 allows x from 0 to 28. The + 1 keeps the bound above 0 when the image fills the
  // frame.
  image.x = static_cast<std::uint8_t>(random.Below(side - image.width + 1));
  image.y = static_cast<std::uint8_t>(random.Below(side - image.height + 1));
  image.pixels.resize(std::size_t{image.width} * image.height);
  for (std::size_t r = 0; r < image.height; ++r) {
    int* row = image.pixels.data() + r * image.width;
    int c = 0;
    while (c < image.width) {
      if (holes) {
        // A hole may be empty but a literal run has at least one pixel, so each pass moves on. For
        // a width of 9, holes are 0 to 3 pixels and literals 1 to 5, both cut at the row's end.
        const int hole =
            std::min<int>(image.width - c, static_cast<int>(random.Below(image.width / 3 + 1)));
        std::fill(row + c, row + c + hole, BenchImage::kHole);
        c += hole;
      }
      const int literal =
          std::min<int>(image.width - c, 1 + static_cast<int>(random.Below(image.width / 2 + 1)));
      for (int i = 0; i < literal; ++i) row[c + i] = static_cast<int>(random.Below(256));
      c += literal;
    }
  }
  return image;
}

Bytes StoredData(const BenchImage& image) {
  Bytes out;
  out.reserve(image.pixels.size());
  for (int v : image.pixels) out.push_back(static_cast<std::uint8_t>(v < 0 ? 0 : v));
  return out;
}

Bytes RunLengthData(const BenchImage& image) {
  Bytes out;
  for (std::size_t r = 0; r < image.height; ++r) {
    const int* row = image.pixels.data() + r * image.width;
    int c = 0;
    while (c < image.width) {
      int hole = 0;
      while (c + hole < image.width && row[c + hole] == BenchImage::kHole) ++hole;
      if (c + hole == image.width) break;  // the rest of the row keeps the background
      int literal = 0;
      while (c + hole + literal < image.width && row[c + hole + literal] != BenchImage::kHole) {
        ++literal;
      }
      // Without a hole the skip byte would be 0x80 + 0 - 1 = 0x7F, a literal run of 127.
      if (hole == 0) {
        PutLiterals(out, row, c, literal);
      } else {
        // Long holes are split into skips with no literals. A hole of 300 gives two items of 0xFE,
        // 0 and leaves 46, written below as 0xAD. Moving c along with hole keeps c + hole on the
        // first literal pixel.
        for (; hole > kMaxRun; hole -= kMaxRun, c += kMaxRun) {
          out.push_back(0x80 + kMaxRun - 1);
          out.push_back(0);
        }
        // A skip of `hole` pixels and up to 127 literal pixels in one item.
        const int joined = std::min(literal, kMaxRun);
        out.push_back(static_cast<std::uint8_t>(0x80 + hole - 1));
        out.push_back(static_cast<std::uint8_t>(joined));
        for (int i = 0; i < joined; ++i)
          out.push_back(static_cast<std::uint8_t>(row[c + hole + i]));
        PutLiterals(out, row, c + hole + joined, literal - joined);
      }
      c += hole + literal;
    }
    out.push_back(0x00);
  }
  out.push_back(0x00);  // the extra row that the decoder reads
  // For example, a 2 x 1 image of holes encodes to two zeros, exactly 2 x 1 bytes, so it gets a
  // third.
  if (out.size() == std::size_t{image.width} * image.height) out.push_back(0x00);
  return out;
}

// Needs count >= 0 and frame from 1 to 255, since the frame side is stored in one byte.
Bytes BuildBenchArchive(int count, int frame, std::uint64_t seed) {
  Random random(seed);
  std::vector<test_support::ArchiveImage> images;
  images.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const bool stored = n % 2 == 0;
    const BenchImage image = RandomImage(random, frame, !stored);
    images.emplace_back(image.x, image.y, image.width, image.height,
                        stored ? StoredData(image) : RunLengthData(image));
  }
  const auto side = static_cast<std::uint8_t>(frame);
  return test_support::BuildArchive(side, side, images);
}

Bytes BuildBenchPalette(std::uint64_t seed) {
  Random random(seed);
  Bytes out(10 + 8 * 256);
  for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(random.Below(256));
  return out;
}

}  // namespace sprite2bmp::bench
