#include "image/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/picture_files.h"

namespace sprite2bmp {
namespace {

using testing::EncodeBmp;
using testing::EncodePng;
using testing::Picture;
using testing::PngForm;
using Bytes = std::vector<std::uint8_t>;

// 5 x 3 with magenta holes, odd width so that BMP rows are padded.
Picture Sample(bool gray) {
  Picture picture{5, 3, {}};
  for (int i = 0; i < 15; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    picture.pixels.push_back(i % 4 == 1 ? kBackground
                             : gray     ? MakeColor(v, v, v)
                                        : MakeColor(v, 255 - v, v ^ 0x3C));
  }
  return picture;
}

Picture AsPicture(const FramePixels& frame) { return {frame.width, frame.height, frame.pixels}; }

TEST(FrameReaderTest, EveryFormReadsBackTheSamePixels) {
  struct Case {
    const char* what;
    Bytes file;
    bool gray = false;
    bool holes_lost = false;  // the form keeps neither magenta nor alpha
  };
  const Case cases[] = {
      {"BMP 24 bits, bottom-up", EncodeBmp(Sample(false), 24, false)},
      {"BMP 24 bits, top-down", EncodeBmp(Sample(false), 24, true)},
      {"BMP 32 bits, the fourth byte ignored", EncodeBmp(Sample(false), 32, false)},
      {"BMP 32 bits, top-down", EncodeBmp(Sample(false), 32, true)},
      {"BMP 32 bits, red first by its bit fields", EncodeBmp(Sample(false), 32, false, true)},
      {"PNG RGB, magenta as a colour", EncodePng(Sample(false), PngForm::kRgb)},
      {"PNG RGBA, transparent black", EncodePng(Sample(false), PngForm::kRgba)},
      {"PNG indexed with tRNS", EncodePng(Sample(false), PngForm::kPalette)},
      {"PNG 16 bits per channel", EncodePng(Sample(false), PngForm::kRgb16)},
      {"PNG grey, holes white", EncodePng(Sample(true), PngForm::kGray), true, true},
      {"PNG grey and alpha", EncodePng(Sample(true), PngForm::kGrayAlpha), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture want = Sample(c.gray);
    if (c.holes_lost) std::replace(want.pixels.begin(), want.pixels.end(), kBackground, 0xFFFFFFu);
    EXPECT_EQ(AsPicture(ReadFrame(c.file)), want);
  }
}

TEST(FrameReaderTest, AnEmptyIdatChunkIsNothing) {
  Bytes png = EncodePng(Sample(false), PngForm::kRgba);
  const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  png.insert(png.begin() + 33, empty_idat.begin(), empty_idat.end());  // after the IHDR chunk
  EXPECT_EQ(AsPicture(ReadFrame(png)), Sample(false));
}

TEST(FrameReaderTest, AnEmptyFileIsAFrameWithoutPixels) {
  const FramePixels frame = ReadFrame({});
  EXPECT_EQ(frame.width, 0);
  EXPECT_EQ(frame.height, 0);
  EXPECT_TRUE(frame.pixels.empty());
}

TEST(FrameReaderTest, WhatIsRefusedAndWhy) {
  const Bytes bmp = EncodeBmp(Sample(false), 24, false);
  const Bytes png = EncodePng(Sample(false), PngForm::kRgb);
  auto changed = [](Bytes file, std::function<void(Bytes&)> change) {
    change(file);
    return file;
  };
  auto put32 = [](Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  };
  const Case cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a BMP or PNG file"},
      {"8 bits per pixel", changed(bmp, [](Bytes& f) { f[28] = 8; }),
       "a BMP file of 8 bits per pixel; only uncompressed 24 and 32 bits are read"},
      {"run-length compressed", changed(bmp, [&](Bytes& f) { put32(f, 30, 1); }),
       "a BMP file of 24 bits per pixel, compressed; only uncompressed 24 and 32 bits are read"},
      {"an old header", changed(bmp, [&](Bytes& f) { put32(f, 14, 12); }),
       "a BMP file with an information header of 12 bytes, which is not supported"},
      {"256 pixels wide", changed(bmp, [&](Bytes& f) { put32(f, 18, 256); }),
       "256 x 3 pixels; a frame has 1 to 255 pixels on each side"},
      {"the lowest height a header holds",
       changed(bmp, [&](Bytes& f) { put32(f, 22, 0x8000'0000); }),
       "5 x 2147483648 pixels; a frame has 1 to 255 pixels on each side"},
      {"no width", changed(bmp, [&](Bytes& f) { put32(f, 18, 0); }),
       "0 x 3 pixels; a frame has 1 to 255 pixels on each side"},
      {"a BMP cut short", Bytes(bmp.begin(), bmp.begin() + 40), "a damaged BMP file"},
      {"a BMP cut short in its headers", Bytes(bmp.begin(), bmp.begin() + 20),
       "a damaged BMP file (cut short in its headers)"},
      {"a PNG 300 pixels high",
       changed(png,
               [](Bytes& f) {
                 f[22] = 1;
                 f[23] = 44;
               }),
       "5 x 300 pixels; a frame has 1 to 255 pixels on each side"},
      {"a PNG cut short", Bytes(png.begin(), png.end() - 20), "a damaged PNG file"},
      {"a PNG chunk longer than the file",
       changed(png, [](Bytes& f) { f[33] = 0x7F; }),  // the IDAT chunk after the IHDR chunk
       "a damaged PNG file (a chunk runs past the end of the file)"},
      {"a colour index past the palette", EncodePng(Sample(false), PngForm::kPaletteCut),
       "a damaged PNG file (colour index 11 lies past its palette of 11)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadFrame(c.file);
      ADD_FAILURE() << "read without complaint";
    } catch (const FrameFormatError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.reason.size()), c.reason);
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
