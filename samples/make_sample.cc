// Draws the sample: a figure walking to the right in eight frames of 48 x 48 pixels, written as
// an image archive (walk.dat) and two palette files (walk-low.pal, walk-high.pal).
//
// Usage: make_sample FOLDER
//
// Everything is drawn with integer arithmetic so that every compiler and library rebuilds the
// committed files byte for byte.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFrameSize = 48;
constexpr int kFrameCount = 8;
constexpr int kClear = -1;  // a pixel the image does not cover

// Colour indices. The low palette file supplies 0 to 127, the high one 128 to 255.
constexpr int kOutline = 1;
constexpr int kEye = 2;
constexpr int kSkin = 16;       // 4 shades, dark to light
constexpr int kHair = 24;       // 4 shades
constexpr int kShirt = 144;     // 4 shades
constexpr int kTrousers = 160;  // 4 shades
constexpr int kShoe = 176;      // 2 shades
// Stored images have no clear pixels: they use this entry, which the high palette file makes
// the background colour, where the figure is not.
constexpr int kKey = 255;

struct Point {
  int x;
  int y;
};

class Canvas {
 public:
  Canvas() { pixels_.fill(kClear); }

  int At(int x, int y) const {
    return Inside(x, y) ? pixels_[static_cast<std::size_t>(y * kFrameSize + x)] : kClear;
  }
  void Set(int x, int y, int index) {
    if (Inside(x, y)) pixels_[static_cast<std::size_t>(y * kFrameSize + x)] = index;
  }

  /// A ball lit from the upper left: `shades` indices from `first` (darkest) on.
  void ShadedDisc(Point centre, int radius, int first, int shades) {
    for (int y = centre.y - radius; y <= centre.y + radius; ++y) {
      for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
        const int dx = x - centre.x;
        const int dy = y - centre.y;
        if (dx * dx + dy * dy > radius * radius + radius) continue;
        const int light = 2 * radius - dx - dy;  // 0 at the lower right .. 4 * radius
        Set(x, y, first + std::min(shades - 1, light * shades / (4 * radius + 1)));
      }
    }
  }

  /// A thick line with round ends: every pixel whose squared distance from the segment a-b is
  /// at most `reach`.
  void Limb(Point a, Point b, int reach, int index) {
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    const std::int64_t length2 = dx * dx + dy * dy;
    for (int y = std::min(a.y, b.y) - 3; y <= std::max(a.y, b.y) + 3; ++y) {
      for (int x = std::min(a.x, b.x) - 3; x <= std::max(a.x, b.x) + 3; ++x) {
        const std::int64_t px = x - a.x;
        const std::int64_t py = y - a.y;
        const std::int64_t along = px * dx + py * dy;
        std::int64_t distance2;
        if (along <= 0 || length2 == 0) {
          distance2 = px * px + py * py;
        } else if (along >= length2) {
          distance2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
        } else {
          // Squared distance to the line, times length2, compared without dividing.
          if ((px * px + py * py) * length2 - along * along <= reach * length2) Set(x, y, index);
          continue;
        }
        if (distance2 <= reach) Set(x, y, index);
      }
    }
  }

  /// Draws everything that `other` covers over this.
  void Paste(const Canvas& other) {
    for (int y = 0; y < kFrameSize; ++y) {
      for (int x = 0; x < kFrameSize; ++x) {
        if (other.At(x, y) != kClear) Set(x, y, other.At(x, y));
      }
    }
  }

  /// Draws a dark line around everything drawn so far.
  void Outline() {
    Canvas before = *this;
    for (int y = 0; y < kFrameSize; ++y) {
      for (int x = 0; x < kFrameSize; ++x) {
        if (before.At(x, y) != kClear) continue;
        if (before.At(x - 1, y) != kClear || before.At(x + 1, y) != kClear ||
            before.At(x, y - 1) != kClear || before.At(x, y + 1) != kClear) {
          Set(x, y, kOutline);
        }
      }
    }
  }

 private:
  static bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < kFrameSize && y < kFrameSize; }

  std::array<int, kFrameSize * kFrameSize> pixels_;
};

// One walk cycle: how far each foot is ahead of the hip, how high it is lifted, and how far the
// body sinks. Foot B is half a cycle behind foot A.
constexpr std::array<int, kFrameCount> kStride = {6, 4, 0, -4, -6, -4, 0, 4};
constexpr std::array<int, kFrameCount> kLift = {0, 0, 0, 0, 0, 1, 3, 1};
constexpr std::array<int, kFrameCount> kSink = {1, 0, -1, 0, 1, 0, -1, 0};

void DrawLeg(Canvas& canvas, Point hip, int phase, int shade) {
  const int stride = kStride[static_cast<std::size_t>(phase)];
  const int lift = kLift[static_cast<std::size_t>(phase)];
  const Point foot = {hip.x + stride, 43 - lift};
  const Point knee = {(hip.x + foot.x) / 2 + 2 + lift, (hip.y + foot.y) / 2};
  canvas.Limb(hip, knee, 3, kTrousers + shade);
  canvas.Limb(knee, foot, 3, kTrousers + shade);
  canvas.Limb({foot.x - 1, foot.y + 1}, {foot.x + 3, foot.y + 1}, 2, kShoe + shade / 2);
}

void DrawArm(Canvas& canvas, Point shoulder, int phase, int shade) {
  const int swing = -kStride[static_cast<std::size_t>(phase)];
  const Point hand = {shoulder.x + swing, shoulder.y + 11};
  const Point elbow = {shoulder.x + swing / 2 - 1, shoulder.y + 5};
  canvas.Limb(shoulder, elbow, 2, kShirt + shade);
  canvas.Limb(elbow, hand, 2, kShirt + shade);
  canvas.ShadedDisc(hand, 1, kSkin + shade, 2);
}

Canvas DrawFrame(int frame) {
  Canvas canvas;
  const int x = 12 + 3 * frame;
  const int sink = kSink[static_cast<std::size_t>(frame)];
  const int back = (frame + 4) % kFrameCount;
  // Back limbs first and darker, then the body, then the front limbs.
  DrawArm(canvas, {x, 20 + sink}, back, 0);
  DrawLeg(canvas, {x, 30 + sink}, back, 0);
  canvas.ShadedDisc({x, 25 + sink}, 6, kShirt, 4);
  DrawLeg(canvas, {x, 30 + sink}, frame, 2);
  const Point head = {x + 1, 11 + sink};
  canvas.ShadedDisc(head, 7, kSkin, 4);
  for (int y = head.y - 8; y <= head.y; ++y) {
    for (int hx = head.x - 8; hx <= head.x + 8; ++hx) {
      const int cell = canvas.At(hx, y);
      // Hair covers the back and the top of the head.
      if (cell >= kSkin && cell < kSkin + 4 && 2 * (y - head.y) < -(hx - head.x) - 2) {
        canvas.Set(hx, y, kHair + cell - kSkin);
      }
    }
  }
  canvas.Set(head.x + 4, head.y - 1, kEye);
  canvas.Set(head.x + 4, head.y, kEye);
  // The front arm gets an outline of its own so that it stands out against the shirt.
  Canvas arm;
  DrawArm(arm, {x, 20 + sink}, frame, 2);
  arm.Outline();
  canvas.Paste(arm);
  canvas.Outline();
  return canvas;
}

struct Image {
  int x = 0, y = 0, width = 0, height = 0;
  Bytes data;
};

/// The smallest box around the figure, as stored data (one index per pixel) or run-length rows
/// with skip runs over the clear pixels, plus the extra empty row that the decoder reads.
Image Encode(const Canvas& canvas, bool stored) {
  int left = kFrameSize, top = kFrameSize, right = -1, bottom = -1;
  for (int y = 0; y < kFrameSize; ++y) {
    for (int x = 0; x < kFrameSize; ++x) {
      if (canvas.At(x, y) == kClear) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  Image image{left, top, right - left + 1, bottom - top + 1, {}};
  for (int y = top; y <= bottom; ++y) {
    std::vector<int> row;
    for (int x = left; x <= right; ++x) row.push_back(canvas.At(x, y));
    if (stored) {
      for (int index : row)
        image.data.push_back(static_cast<std::uint8_t>(index == kClear ? kKey : index));
      continue;
    }
    while (!row.empty() && row.back() == kClear) row.pop_back();
    std::size_t c = 0;
    while (c < row.size()) {
      std::size_t skip = 0;
      while (c + skip < row.size() && row[c + skip] == kClear && skip < 127) ++skip;
      std::size_t literal = 0;
      while (c + skip + literal < row.size() && row[c + skip + literal] != kClear &&
             literal < 127) {
        ++literal;
      }
      if (skip > 0) {
        image.data.push_back(static_cast<std::uint8_t>(0x80 | (skip - 1)));
      }
      image.data.push_back(static_cast<std::uint8_t>(literal));
      for (std::size_t i = 0; i < literal; ++i) {
        image.data.push_back(static_cast<std::uint8_t>(row[c + skip + i]));
      }
      c += skip + literal;
    }
    image.data.push_back(0x00);
  }
  if (!stored) image.data.push_back(0xFF);  // the extra row; 0xFF ends a row as 0x00 does
  return image;
}

Bytes Archive(const std::vector<Image>& images) {
  std::vector<sprite2bmp::test_support::ArchiveImage> entries;
  for (const Image& image : images) {
    entries.emplace_back(static_cast<std::uint8_t>(image.x), static_cast<std::uint8_t>(image.y),
                         static_cast<std::uint8_t>(image.width),
                         static_cast<std::uint8_t>(image.height), image.data);
  }
  return sprite2bmp::test_support::BuildArchive(kFrameSize, kFrameSize, entries);
}

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb Hex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

/// A palette file: a 10-byte preamble, then 256 entries of 8 bytes. Each component is a
/// big-endian 16-bit value (the 8-bit one times 257), so the tool's byte is its low half.
Bytes Palette(const std::array<Rgb, 256>& colors) {
  Bytes out = {'s', 'p', 'r', 'i', 't', 'e', '2', 'b', 'm', 'p'};
  for (const Rgb& color : colors) {
    for (std::uint8_t component : color) out.insert(out.end(), {component, component});
    out.insert(out.end(), {0, 0});
  }
  return out;
}

void Ramp(std::array<Rgb, 256>& colors, int first, std::initializer_list<std::uint32_t> shades) {
  for (std::uint32_t shade : shades) colors[static_cast<std::size_t>(first++)] = Hex(shade);
}

/// Each file is a whole palette; the tool takes the low half of the first and the high half of
/// the second. The halves it skips hold other colours (a green skin, a red shirt, a key colour
/// that is not the background), so a swapped pair of files shows at once.
std::array<Rgb, 256> LowFileColors() {
  std::array<Rgb, 256> colors;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    colors[i] = {grey, grey, grey};
  }
  Ramp(colors, kOutline, {0x2A1D1A, 0x141420});
  Ramp(colors, kSkin, {0xB0694A, 0xD58A5F, 0xEEAA7B, 0xFFCF9F});
  Ramp(colors, kHair, {0x3B2416, 0x5A3520, 0x7A4A2B, 0x9A6238});
  Ramp(colors, kShirt, {0x7A1414, 0xA82222, 0xD03A3A, 0xF06A6A});
  Ramp(colors, kTrousers, {0x3A2E1E, 0x4F3F2A, 0x685438, 0x8A7048});
  Ramp(colors, kShoe, {0x202020, 0x404040});
  colors[kKey] = Hex(0xFFFFFF);
  return colors;
}

std::array<Rgb, 256> HighFileColors() {
  std::array<Rgb, 256> colors;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(255 - i);
    colors[i] = {grey, grey, grey};
  }
  Ramp(colors, kOutline, {0x0E2A12, 0x000000});
  Ramp(colors, kSkin, {0x3F7A2E, 0x58A040, 0x7CC45A, 0xA8E282});
  Ramp(colors, kHair, {0x202020, 0x303030, 0x404040, 0x505050});
  Ramp(colors, kShirt, {0x1D4E89, 0x2F6FB3, 0x4A90D9, 0x7FB8F0});
  Ramp(colors, kTrousers, {0x2E2E3A, 0x41414F, 0x575768, 0x70708A});
  Ramp(colors, kShoe, {0x5B1E1E, 0x8A2E2E});
  colors[kKey] = Hex(0xFF00FF);
  return colors;
}

bool Save(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) std::fprintf(stderr, "make_sample: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_sample FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Image> images;
  for (int frame = 0; frame < kFrameCount; ++frame) {
    const bool stored = frame % 3 == 1;
    images.push_back(Encode(DrawFrame(frame), stored));
    const Image& image = images.back();
    // The tool tells the encodings apart by the data length alone.
    const bool looks_stored =
        image.data.size() == static_cast<std::size_t>(image.width * image.height);
    if (looks_stored != stored) {
      std::fprintf(stderr, "make_sample: frame %d would be read in the wrong encoding\n", frame);
      return 1;
    }
  }
  const bool saved = Save(folder + "/walk.dat", Archive(images)) &&
                     Save(folder + "/walk-low.pal", Palette(LowFileColors())) &&
                     Save(folder + "/walk-high.pal", Palette(HighFileColors()));
  return saved ? 0 : 1;
}
