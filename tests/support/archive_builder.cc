/*
 * Builds archive and palette files byte by byte for the tests. An archive's index entries and
 * image data are collected side by side and joined at the end, since each entry has to state where
 * its data will lie.
 */
#include "support/archive_builder.h"

namespace sprite2bmp::test_support {
namespace {

void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

Bytes BuildArchive(std::uint8_t frame_width, std::uint8_t frame_height,
                   const std::vector<ArchiveImage>& images) {
  Bytes out = {static_cast<std::uint8_t>(images.size() >> 8),
               static_cast<std::uint8_t>(images.size()), frame_width, frame_height};
  // Data starts after the 4-byte header and 8 bytes per image: at 28 for three images. If the
  // first holds 6 bytes, the second starts at 34.
  std::uint32_t next = static_cast<std::uint32_t>(4 + 8 * images.size());
  Bytes data;
  for (const ArchiveImage& image : images) {
    out.insert(out.end(), {image.x, image.y, image.width, image.height});
    if (image.offset) {
      PutBigEndian32(out, *image.offset);
      // An explicit offset skips the data and leaves `next` where it was, so the images after it
      // still get correct offsets.
      continue;
    }
    PutBigEndian32(out, next);
    next += static_cast<std::uint32_t>(image.data.size());
    data.insert(data.end(), image.data.begin(), image.data.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<ArchiveImage> OnePixelImages(std::size_t count, std::uint8_t row) {
  std::vector<ArchiveImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    // The index is cut to one byte, so it starts again at 0 after 255.
    images.push_back({static_cast<std::uint8_t>(i % 3), row, 1, 1, {static_cast<std::uint8_t>(i)}});
  }
  return images;
}

Bytes BuildPalette(const ColorTable& colors) {
  Bytes out(10 + 8 * 256);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t* entry = &out[10 + 8 * i];
    entry[1] = RedOf(colors[i]);
    entry[3] = GreenOf(colors[i]);
    entry[5] = BlueOf(colors[i]);
  }
  return out;
}

ColorTable DistinctColors() {
  ColorTable colors{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Red, green and blue all differ per index and from each other, so swaps show.
    colors[i] = (i & 0xFF) | ((255 - i) & 0xFF) << 8 | ((i * 37 + 11) & 0xFF) << 16;
  }
  return colors;
}

}  // namespace sprite2bmp::test_support
