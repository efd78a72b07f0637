#include "support/archive_builder.h"

namespace sprite2bmp::testing {
namespace {

void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A small generator whose sequence is the same with every compiler and library.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Uniform enough in [0, bound), bound > 0.
  int Below(int bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Below(256)); }

 private:
  std::uint64_t state_;
};

// Height + 1 rows of items; each row covers a random length around the width.
Bytes VariedRunLength(Random& random, int width, int height) {
  Bytes data;
  for (int row = 0; row <= height; ++row) {
    const int length = random.Below(width + 6);
    for (int done = 0; done < length;) {
      if (random.Below(3) == 0) {
        const int skip = 1 + random.Below(6);
        const int literal = random.Below(4);
        data.push_back(static_cast<std::uint8_t>(0x80 | (skip - 1)));
        data.push_back(static_cast<std::uint8_t>(literal | (random.Below(2) << 7)));
        for (int i = 0; i < literal; ++i) data.push_back(random.Byte());
        done += skip + literal;
      } else {
        const int literal = 1 + random.Below(8);
        data.push_back(static_cast<std::uint8_t>(literal));
        for (int i = 0; i < literal; ++i) data.push_back(random.Byte());
        done += literal;
      }
    }
    data.push_back(random.Below(2) == 0 ? 0x00 : 0xFF);
  }
  return data;
}

}  // namespace

Bytes BuildArchive(std::uint8_t frame_width, std::uint8_t frame_height,
                   const std::vector<ArchiveImage>& images) {
  Bytes out = {static_cast<std::uint8_t>(images.size() >> 8),
               static_cast<std::uint8_t>(images.size()), frame_width, frame_height};
  std::uint32_t next = static_cast<std::uint32_t>(4 + 8 * images.size());
  Bytes data;
  for (const ArchiveImage& image : images) {
    out.insert(out.end(), {image.x, image.y, image.width, image.height});
    if (image.offset) {
      PutBigEndian32(out, *image.offset);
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
    images.push_back({static_cast<std::uint8_t>(i % 3), row, 1, 1, {static_cast<std::uint8_t>(i)}});
  }
  return images;
}

std::vector<ArchiveImage> VariedImages(std::uint32_t seed, std::uint8_t frame_width,
                                       std::uint8_t frame_height, std::size_t count) {
  Random random(seed);
  std::vector<ArchiveImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = static_cast<std::uint8_t>(random.Below(frame_width + 3));
    const auto y = static_cast<std::uint8_t>(random.Below(frame_height + 3));
    const int width = random.Below(frame_width / 2 + 2);
    const int height = random.Below(frame_height / 2 + 2);
    Bytes data;
    if (random.Below(2) == 0) {
      data.resize(static_cast<std::size_t>(width * height));
      for (std::uint8_t& index : data) index = random.Byte();
    } else {
      data = VariedRunLength(random, width, height);
      // Never exactly width x height bytes, which would read as stored data.
      if (data.size() == static_cast<std::size_t>(width * height)) data.push_back(0x00);
    }
    images.push_back({x, y, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height),
                      std::move(data)});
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

}  // namespace sprite2bmp::testing
