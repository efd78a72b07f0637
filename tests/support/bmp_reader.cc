/*
 * Checks a BMP file against the one header layout it accepts, then turns its pixels into a
 * top-down picture. Width and height are read first, and every other expected header value is
 * constant or computed from them. Pixels are touched only once the real length matches.
 */
#include "support/bmp_reader.h"

namespace sprite2bmp::test_support {
namespace {

// The caller must keep at + bytes within the file; the 54-byte check in ReadBmp() covers every
// header field.
std::uint32_t Little(const std::vector<std::uint8_t>& file, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

bool ReadBmp(const std::vector<std::uint8_t>& file, Picture& picture, std::string& error) {
  if (file.size() < 54) return error = "shorter than its headers", false;
  if (file[0] != 'B' || file[1] != 'M') return error = "no BM signature", false;
  const std::uint32_t width = Little(file, 18, 4);
  const std::uint32_t height = Little(file, 22, 4);
  // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, so a stride of 16.
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  const std::size_t expected_size = 54 + stride * height;
  struct Field {
    std::size_t at;
    int bytes;
    std::uint32_t want;
    const char* name;
  };
  const Field fields[] = {
      {2, 4, static_cast<std::uint32_t>(expected_size), "file size"},
      {6, 4, 0, "reserved"},
      {10, 4, 54, "pixel offset"},
      {14, 4, 40, "information header size"},
      {26, 2, 1, "planes"},
      {28, 2, 24, "bits per pixel"},
      {30, 4, 0, "compression"},
      {34, 4, static_cast<std::uint32_t>(stride * height), "pixel array size"},
      {38, 4, 0, "horizontal resolution"},
      {42, 4, 0, "vertical resolution"},
      {46, 4, 0, "colours used"},
      {50, 4, 0, "important colours"},
  };
  for (const Field& field : fields) {
    if (Little(file, field.at, field.bytes) != field.want) {
      return error = std::string("wrong ") + field.name, false;
    }
  }
  if (width == 0 || height == 0 || width > 255 || height > 255) return error = "bad size", false;
  // With the exact length known, the pixel loop below needs no bounds checks.
  if (file.size() != expected_size) return error = "length differs from header", false;

  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(width * height, 0);
  for (std::uint32_t row = 0; row < height; ++row) {
    // With height 3 and stride 16, row 0 starts at 54 + 32 = 86.
    const std::size_t start = 54 + stride * (height - 1 - row);  // bottom row first
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &file[start + 3 * x];
      // The file stores blue, green, red; a Color keeps red in its lowest byte.
      picture.pixels[row * width + x] = Color{p[2]} | Color{p[1]} << 8 | Color{p[0]} << 16;
    }
    for (std::size_t pad = width * 3; pad < stride; ++pad) {
      if (file[start + pad] != 0) return error = "non-zero row padding", false;
    }
  }
  return true;
}

}  // namespace sprite2bmp::test_support
