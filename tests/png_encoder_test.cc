#include "image/png_encoder.h"

#include <gtest/gtest.h>

#include <set>

#include "image/bmp_layout.h"
#include "image/frame.h"
#include "support/png_reader.h"

namespace sprite2bmp {
namespace {

using test_support::PngPicture;
using test_support::ReadPng;

// A picture stored top row first, 3 bytes per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;

  Color At(int x, int y) const {
    return PixelAt(bytes.data() + (static_cast<std::size_t>(y) * width + x) * kBmpBytesPerPixel);
  }
  PixelRows Rows() const { return {width, height, bytes.data(), width * 3}; }
};

// `colors` opaque colours, each used at least once, and transparent pixels among them when
// `holes`; no opaque colour equals `transparent`, one differs from it in one bit.
Picture Generated(int width, int height, int colors, bool holes, Color transparent) {
  Picture picture{width, height, std::vector<std::uint8_t>(3 * width * height)};
  std::uint32_t state = 77;
  auto next = [&] { return state = state * 1664525 + 1013904223; };
  for (int i = 0; i < width * height; ++i) {
    const std::uint32_t random = next() >> 8;
    const int pick = i < colors ? i : static_cast<int>(random % static_cast<std::uint32_t>(colors));
    Color color = pick == 0 ? transparent ^ 1 : (static_cast<Color>(pick) * 0x10F0B1) & 0xFFFFFF;
    if (color == transparent) color ^= 2;
    if (holes && i >= colors && random % 5 == 0) color = transparent;
    PutPixel(picture.bytes.data() + 3 * i, color);
  }
  return picture;
}

void ExpectDecodesTo(const std::vector<std::uint8_t>& png, const Picture& picture,
                     Color transparent) {
  PngPicture decoded;
  std::string error;
  ASSERT_TRUE(ReadPng(png, decoded, error)) << error;
  ASSERT_EQ(decoded.colors.width, picture.width);
  ASSERT_EQ(decoded.colors.height, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Color want = picture.At(x, y);
      const auto i = static_cast<std::size_t>(y * picture.width + x);
      // The key colour stays under alpha 0, so viewers that drop alpha still show it.
      ASSERT_EQ(decoded.colors.pixels[i], want) << x << "," << y;
      ASSERT_EQ(decoded.alpha[i], want == transparent ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(PngEncoderTest, DecodesToTheSameColoursWithTheKeyColourTransparent) {
  struct Case {
    const char* what;
    int width, height, colors;
    bool holes;
    bool indexed;  // the smaller form is expected
  };
  const Case cases[] = {
      {"one opaque pixel", 1, 1, 1, false, true},
      {"a few colours and holes", 17, 5, 3, true, true},
      {"255 colours and holes: indices", 255, 255, 255, true, true},
      {"256 colours without holes: indices", 64, 64, 256, false, true},
      {"256 colours and holes: RGB and a key", 64, 64, 256, true, false},
      {"1000 colours: RGB and a key", 100, 40, 1000, true, false},
      {"wider than any frame", 700, 3, 40, true, true},
  };
  PngEncoder encoder;  // reused: nothing may carry over from one picture to the next
  for (const Color transparent : {kBackground, Color{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", transparent " << transparent);
      const Picture picture = Generated(c.width, c.height, c.colors, c.holes, transparent);
      std::set<Color> opaque;
      for (int i = 0; i < c.width * c.height; ++i)
        opaque.insert(picture.At(i % c.width, i / c.width));
      opaque.erase(transparent);
      ASSERT_EQ(opaque.size(), static_cast<std::size_t>(c.colors)) << "the fixture's colours";
      std::vector<std::uint8_t> png;
      encoder.Encode(picture.Rows(), transparent, png);
      ExpectDecodesTo(png, picture, transparent);
      PngPicture decoded;
      std::string error;
      ASSERT_TRUE(ReadPng(png, decoded, error));
      EXPECT_EQ(decoded.indexed, c.indexed);
    }
  }
}

TEST(PngEncoderTest, AllTransparentPictureAndFrameRowsBottomUp) {
  PngEncoder encoder;
  std::vector<std::uint8_t> png;
  Picture hole{1, 1, std::vector<std::uint8_t>(3)};
  PutPixel(hole.bytes.data(), kBackground);
  encoder.Encode(hole.Rows(), kBackground, png);
  ExpectDecodesTo(png, hole, kBackground);

  // A frame keeps its rows bottom up; the PNG must still show the top row first.
  Frame frame;
  frame.SetFillColor(kBackground);
  frame.SetSize(3, 2);
  frame.Fill();
  frame.SetPixel(0, 0, 0x0000FF);
  frame.SetPixel(2, 1, 0x00FF00);
  encoder.Encode(frame.Rows(), kBackground, png);
  Picture want{3, 2, std::vector<std::uint8_t>(18)};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) PutPixel(want.bytes.data() + 3 * (y * 3 + x), frame.GetPixel(x, y));
  }
  ExpectDecodesTo(png, want, kBackground);
}

}  // namespace
}  // namespace sprite2bmp
