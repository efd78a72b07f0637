// Writes pack.dat, low.pal and high.pal into the current folder: an archive that takes the
// decoder down every path (both encodings, skips, clipping, rows past the frame, shared and
// truncated data, the values kept from the last read across images), for comparing the output of
// two builds; and frame.png, a frame of the same size in colours of no palette, for comparing how
// they pack.
#include <cstdint>
#include <fstream>
#include <vector>

#include "support/archive_builder.h"
#include "support/picture_files.h"

namespace {

using sprite2bmp::ColorTable;
using sprite2bmp::test_support::ArchiveImage;
using sprite2bmp::test_support::Bytes;

// A fixed sequence, so that every build writes the same inputs.
class Sequence {
 public:
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
  std::uint8_t Below(std::uint32_t limit) { return static_cast<std::uint8_t>(Next() % limit); }

 private:
  std::uint32_t state_ = 20061215;
};

// Run-length rows of literal runs and skips, ended by 0x00 or 0xFF.
Bytes RunLengthData(Sequence& random, int rows) {
  Bytes data;
  for (int row = 0; row < rows; ++row) {
    for (int item = random.Below(4); item > 0; --item) {
      if (random.Below(3) == 0) {
        data.push_back(static_cast<std::uint8_t>(0x80 + random.Below(0x7F)));  // skip
        const std::uint8_t m = random.Byte();
        data.push_back(m);
        for (int i = 0; i < (m & 0x7F) % 12; ++i) data.push_back(random.Byte());
        // m's own count may exceed what follows: the decoder then reads into the next row.
      } else {
        const std::uint8_t count = static_cast<std::uint8_t>(1 + random.Below(9));
        data.push_back(count);
        for (int i = 0; i < count; ++i) data.push_back(random.Byte());
      }
    }
    data.push_back(random.Below(2) == 0 ? 0x00 : 0xFF);
  }
  return data;
}

void Save(const char* name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
  Sequence random;
  std::vector<ArchiveImage> images = {
      // Stored, asymmetric: flips and mirrors would show.
      {2, 3, 5, 7, Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
      // Run-length: literal, skip with literal, skip alone, 0xFF as terminator, the extra row.
      {1, 1, 6, 3,
       Bytes{0x03, 200, 201, 202, 0x00, 0x81, 0x02, 7, 8, 0xFF, 0x83, 0x80, 0x00, 0x01, 99, 0x00}},
      // Stored, reaching past the right and bottom edges.
      {20, 14, 8, 8, Bytes(64, 130)},
      // A row far longer than the frame is wide.
      {18, 0, 2, 1, Bytes{0x7F}},
      // Points back at image 0's data (the offset is set once the index size is known).
      {10, 10, 5, 7, Bytes{}, 0},
  };
  for (std::uint8_t i = 0x60; i < 0x60 + 0x7F; ++i) images[3].data.push_back(i);
  images[3].data.insert(images[3].data.end(), {0x00, 0x02, 1, 2, 0x00});
  for (int n = 0; n < 42; ++n) {
    const auto width = static_cast<std::uint8_t>(1 + random.Below(12));
    const auto height = static_cast<std::uint8_t>(random.Below(10));
    const auto x = random.Below(24);
    const auto y = random.Below(18);
    if (random.Below(3) == 0) {
      Bytes data(static_cast<std::size_t>(width) * height);
      for (auto& index : data) index = random.Byte();
      images.push_back({x, y, width, height, data});
    } else {
      images.push_back({x, y, width, height, RunLengthData(random, height + 1)});
    }
  }
  // The data of the last images runs out at the end of the file: the values kept from the last read
  // stay.
  images.push_back({0, 0, 9, 4, Bytes{0x02, 5}});
  images.push_back({3, 3, 4, 4, Bytes{11, 12, 13}});
  images[4].offset = static_cast<std::uint32_t>(4 + 8 * images.size());
  Save("pack.dat", sprite2bmp::test_support::BuildArchive(23, 17, images));

  ColorTable low{}, high{};
  for (auto& color : low) color = random.Next() & 0xFFFFFF;
  for (auto& color : high) color = random.Next() & 0xFFFFFF;
  Save("low.pal", sprite2bmp::test_support::BuildPalette(low));
  Save("high.pal", sprite2bmp::test_support::BuildPalette(high));

  sprite2bmp::test_support::Picture frame{23, 17, {}};
  for (int i = 0; i < 23 * 17; ++i) {
    frame.pixels.push_back(random.Below(4) == 0 ? sprite2bmp::kBackground
                                                : random.Next() & 0xFFFFFF);
  }
  Save("frame.png",
       sprite2bmp::test_support::EncodePng(frame, sprite2bmp::test_support::PngForm::kRgba));
}
