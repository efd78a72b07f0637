/*
 * Draws into a Frame and checks the BMP bytes it gives and the box it finds around the visible
 * pixels. FilledFrame supplies the starting picture: fill colour first, then size, then Fill.
 * Where the file form matters, BmpFile goes through WriteWholeFile into a MemoryFileSystem and
 * back through ReadBmp; other tests compare BmpFile with that of an untouched frame of the same
 * size. Two tests draw at random from a fixed start value, one checking Fill, the other checking
 * VisibleBox against a pixel-by-pixel search.
 */
#include "image/frame.h"

#include <gtest/gtest.h>

#include "io/output_file.h"
#include "support/bmp_reader.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp {
namespace {

using test_support::Picture;
using test_support::ReadBmp;

// A Color holds red in its low byte and blue in bits 16 to 23, the reverse of the byte order in
// the file.
constexpr Color kRed = 0x0000FF;
constexpr Color kBlue = 0xFF0000;

Frame FilledFrame(int width, int height) {
  Frame frame;
  frame.SetFillColor(kBackground);
  frame.SetSize(width, height);
  frame.Fill();
  return frame;
}

// An "F", red on blue, in 5 x 7: no symmetry, odd width, so flips, mirrors and swaps all show.
const char* const kLetter[] = {
    "#####",  //
    "#....",  //
    "#....",  //
    "####.",  //
    "#....",  //
    "#....",  //
    "#....",  //
};

TEST(FrameTest, AsymmetricPictureReadsBackExactly) {
  Frame frame = FilledFrame(5, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) frame.SetPixel(x, y, kLetter[y][x] == '#' ? kRed : kBlue);
  }
  MemoryFileSystem fs;
  WriteWholeFile(fs, "f.bmp"_fn, frame.BmpFile());
  const auto* file = fs.Contents("f.bmp"_fn);
  ASSERT_NE(file, nullptr);
  // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes make 15, stored as 16, after
  // 54 bytes of headers.
  EXPECT_EQ(file->size(), 54u + 7 * 16);

  Picture picture;
  std::string error;
  ASSERT_TRUE(ReadBmp(*file, picture, error)) << error;
  ASSERT_EQ(picture.width, 5);
  ASSERT_EQ(picture.height, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(picture.At(x, y), kLetter[y][x] == '#' ? kRed : kBlue) << x << "," << y;
    }
  }
  // The bottom row comes first on file, blue byte first: bottom-left pixel is red.
  EXPECT_EQ((*file)[54], 0x00);
  EXPECT_EQ((*file)[56], 0xFF);
}

TEST(FrameTest, FileSizesAndBackgroundBytes) {
  struct Case {
    int width, height;
    std::size_t size;
  };
  // A width of 3 gives 9 bytes a row, padded to 12, so 54 + 2 * 12 = 78; a width of 4 needs no
  // padding. If either side is 0 the file is empty, without even headers.
  const Case cases[] = {{5, 2, 86}, {3, 2, 78}, {1, 1, 58}, {4, 1, 66}, {255, 255, 54 + 768 * 255},
                        {0, 5, 0},  {5, 0, 0},  {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    MemoryFileSystem fs;
    fs.AddFile("out.bmp"_fn, std::vector<std::uint8_t>(500, 1));  // replaced whole
    WriteWholeFile(fs, "out.bmp"_fn, FilledFrame(c.width, c.height).BmpFile());
    const auto& file = *fs.Contents("out.bmp"_fn);
    ASSERT_EQ(file.size(), c.size);
    if (c.size == 0) continue;
    Picture picture;
    std::string error;
    ASSERT_TRUE(ReadBmp(file, picture, error)) << error;
    for (const Color pixel : picture.pixels) ASSERT_EQ(pixel, kBackground);
  }
}

TEST(FrameTest, PointsOutsideTheFrameAreDropped) {
  const Frame plain = FilledFrame(3, 2);
  Frame frame = FilledFrame(3, 2);
  // Width and height themselves are the first values outside. 1LL << 40 has 32 zero low bits, so a
  // coordinate cut to 32 bits would become 0 and hit a real pixel.
  for (const auto& [x, y] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {3, 0}, {-1, 0}, {0, -1}, {0, 2}, {-1, -1}, {3, 2}, {1LL << 40, 0}, {0, 1LL << 40}}) {
    frame.SetPixel(x, y, 0);
  }
  EXPECT_TRUE(std::ranges::equal(frame.BmpFile(), plain.BmpFile()));
}

TEST(FrameTest, ResizingAndRefillingStartsClean) {
  Frame frame = FilledFrame(4, 3);
  frame.SetPixel(1, 1, kRed);
  frame.SetSize(2, 2);
  frame.Fill();
  frame.SetSize(4, 3);
  frame.Fill();
  EXPECT_TRUE(std::ranges::equal(frame.BmpFile(), FilledFrame(4, 3).BmpFile()));
}

TEST(FrameTest, FillRestoresEverythingDrawnSinceTheLastFill) {
  // Frames reused image after image: each round draws boxes, some over the edges, through rows
  // and points, then fills; the result must equal a frame never drawn on.
  std::uint32_t state = 12345;
  // Gives 0 to bound - 1; bound must be positive. The unsigned product wraps by definition, and
  // the shift drops the lowest bits, which repeat soonest in such a generator.
  auto below = [&](int bound) {
    state = state * 1103515245 + 12345;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
  };
  for (const auto& [width, height] : {std::pair{9, 7}, std::pair{1, 1}, std::pair{64, 3}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const Frame plain = FilledFrame(width, height);
    Frame frame = FilledFrame(width, height);
    for (int round = 0; round < 50; ++round) {
      for (int box = below(3); box > 0; --box) {
        // For width 9, left runs from -2 to 10 and right from 0 to 12, drawn independently, so a
        // box may cross an edge, lie outside or have right before left.
        const PixelBox drawn{below(width + 4) - 2, below(height + 4) - 2, below(width + 4),
                             below(height + 4)};
        // Row gives a bare pointer, so the box is clipped before writing; MarkDrawn below still
        // gets the unclipped one and has to cope with it.
        const PixelBox inside = drawn.Within(width, height);
        for (int y = inside.top; y < inside.bottom; ++y) {
          for (int x = inside.left; x < inside.right; ++x) {
            PutPixel(frame.Row(y) + x * kBmpBytesPerPixel, kRed);
          }
        }
        frame.MarkDrawn(drawn);
      }
      // No MarkDrawn follows here: SetPixel must itself let the next Fill know what to restore.
      if (below(2) == 0) frame.SetPixel(below(width), below(height), kBlue);
      frame.Fill();
      ASSERT_TRUE(std::ranges::equal(frame.BmpFile(), plain.BmpFile())) << "round " << round;
    }
  }
}

TEST(FrameTest, VisibleBoxHoldsEveryPixelNotOfTheKeyColour) {
  // Random points of three colours, one of them the key; the box must equal the one found by
  // looking at every pixel.
  std::uint32_t state = 99;
  auto below = [&](int bound) {
    state = state * 1103515245 + 12345;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
  };
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + below(12);
    const int height = 1 + below(12);
    Frame frame = FilledFrame(width, height);
    for (int points = below(4); points > 0; --points) {
      const Color colors[] = {kRed, kBlue, kBackground};
      frame.SetPixel(below(width), below(height), colors[below(3)]);
    }
    for (const Color key : {kBackground, kRed}) {
      // Boxes are half-open: pixels (2, 1) and (4, 3) together give {2, 1, 5, 4}. If no pixel
      // differs from the key, want stays the default box, and VisibleBox must return exactly that.
      PixelBox want;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (frame.GetPixel(x, y) != key) want = want.Union({x, y, x + 1, y + 1});
        }
      }
      ASSERT_EQ(frame.VisibleBox(key), want) << "round " << round << ", key " << key;
    }
  }
  EXPECT_EQ(Frame().VisibleBox(kBackground), PixelBox{});
}

}  // namespace
}  // namespace sprite2bmp
