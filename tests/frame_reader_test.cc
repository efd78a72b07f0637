#include "image/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "image/png_encoder.h"
#include "image/zlib_checks.h"
#include "support/picture_files.h"

namespace sprite2bmp {
namespace {

using test_support::EncodeBmp;
using test_support::EncodePng;
using test_support::Picture;
using test_support::PngForm;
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
      {"BMP 32 bits, the fourth byte 0 in every pixel: no alpha",
       EncodeBmp(Sample(false), 32, false)},
      {"BMP 32 bits, top-down", EncodeBmp(Sample(false), 32, true)},
      {"BMP 32 bits, red first by its bit fields, none for alpha",
       EncodeBmp(Sample(false), 32, false, true)},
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

// Alpha 0 and 255 mean uncovered and opaque in every form that has alpha; what lies between is
// counted, or goes by a threshold that the caller chose.
TEST(FrameReaderTest, AlphaMakesAPixelUncoveredOrOpaqueOrCountsItAsHalfTransparent) {
  const Picture colors{3,
                       2,
                       {MakeColor(10, 20, 30), MakeColor(40, 50, 60), MakeColor(70, 80, 90),
                        MakeColor(1, 2, 3), MakeColor(4, 5, 6), MakeColor(7, 8, 9)}};
  const Bytes alphas = {255, 0, 255, 255, 128, 1};
  struct Form {
    const char* what;
    Bytes file;
  };
  const Form forms[] = {
      {"PNG RGBA", EncodePng(colors, PngForm::kRgba, alphas)},
      {"PNG indexed with tRNS", EncodePng(colors, PngForm::kPalette, alphas)},
      {"BMP 32 bits, bottom-up", EncodeBmp(colors, 32, false, false, alphas)},
      {"BMP 32 bits, top-down", EncodeBmp(colors, 32, true, false, alphas)},
  };
  const auto with_holes = [&](std::initializer_list<int> holes) {
    Picture picture = colors;
    for (const int i : holes) picture.pixels[static_cast<std::size_t>(i)] = kBackground;
    return picture;
  };
  struct Case {
    int threshold;
    Picture want;
    std::size_t half_transparent;
  };
  const Case cases[] = {
      {kNoAlphaThreshold, with_holes({1}), 2},  // the first at (1, 1)
      {0, colors, 0},
      {1, with_holes({1}), 0},
      {128, with_holes({1, 5}), 0},
      {129, with_holes({1, 4, 5}), 0},
      {255, with_holes({1, 4, 5}), 0},
  };
  for (const Form& form : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form.what) + ", threshold " + std::to_string(c.threshold));
      FramePixels frame;
      const HalfTransparentPixels half = ReadFrame(form.file, frame, c.threshold);
      EXPECT_EQ(AsPicture(frame), c.want);
      EXPECT_EQ(half.count, c.half_transparent);
      if (half.count > 0) {
        EXPECT_EQ(std::make_pair(half.x, half.y), std::make_pair(1, 1));
      }
    }
  }
}

// Indexed pictures of every depth give their palette and each pixel's entry; PNG rows in order
// or interlaced, BMP rows bottom-up or top-down, palettes shorter than the depth allows.
TEST(FrameReaderTest, IndexedPicturesGiveTheirEntries) {
  for (const bool png : {true, false}) {
    for (const int depth : png ? std::vector<int>{1, 2, 4, 8} : std::vector<int>{1, 4, 8}) {
      for (const bool other_order : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (png ? "PNG " : "BMP ") << depth << " bits, "
                                          << (other_order ? "interlaced/top-down" : "plain"));
        const int colors = std::min(1 << depth, 200);
        test_support::IndexedPicture picture{13, 11, {}, {}};
        for (int i = 0; i < colors; ++i) picture.palette.push_back(MakeColor(i, 9, 255 - i));
        for (int i = 0; i < 13 * 11; ++i) {
          picture.entries.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % colors));
        }
        const Bytes file = png ? test_support::EncodeIndexedPng(picture, depth, other_order)
                               : test_support::EncodeIndexedBmp(picture, depth, other_order);
        const FramePixels frame = ReadFrame(file);
        EXPECT_EQ(frame.palette, picture.palette);
        EXPECT_EQ(frame.entries, picture.entries);
        ASSERT_EQ(frame.pixels.size(), picture.entries.size());
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
          ASSERT_EQ(frame.pixels[i], picture.palette[picture.entries[i]]) << i;
        }
      }
    }
  }
  // A picture of colours after an indexed one, in the same frame: no entries left over.
  FramePixels frame;
  ReadFrame(test_support::EncodeIndexedBmp({1, 1, {0}, {7}}, 8, false), frame);
  ReadFrame(test_support::EncodeBmp({1, 1, {7}}, 24, false), frame);
  EXPECT_TRUE(frame.palette.empty());
  EXPECT_TRUE(frame.entries.empty());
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
      {"16 bits per pixel", changed(bmp, [](Bytes& f) { f[28] = 16; }),
       "a BMP file of 16 bits per pixel; only uncompressed 1, 4, 8, 24 and 32 bits are read"},
      {"run-length compressed", changed(bmp, [&](Bytes& f) { put32(f, 30, 1); }),
       "a BMP file of 24 bits per pixel, compressed; only uncompressed 1, 4, 8, 24 and 32 bits "
       "are read"},
      {"8 bits, an entry past the palette",
       test_support::EncodeIndexedBmp({2, 1, {0, 2}, {0x010203, 0x040506}}, 8, false),
       "a damaged BMP file (colour index 2 lies past its palette of 2)"},
      {"4 bits, more colours than 4 bits hold",
       changed(test_support::EncodeIndexedBmp({2, 1, {0, 1}, {0x010203, 0x040506}}, 4, false),
               [&](Bytes& f) { put32(f, 46, 17); }),
       "a damaged BMP file (a palette of 17 colours at 4 bits per pixel)"},
      {"8 bits, the palette cut short",
       changed(test_support::EncodeIndexedBmp({1, 1, {0}, std::vector<Color>(200, 7)}, 8, false),
               [](Bytes& f) { f.resize(300); }),
       "a damaged BMP file (its palette runs past the end)"},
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

// The chunks of a PNG file, by where each starts.
std::vector<std::size_t> ChunkStarts(const Bytes& png) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    starts.push_back(at);
    at += 12 + (std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                std::size_t{png[at + 2]} << 8 | png[at + 3]);
  }
  return starts;
}

std::size_t FindChunk(const Bytes& png, const char* type) {
  for (const std::size_t at : ChunkStarts(png)) {
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

std::size_t ChunkLength(const Bytes& png, std::size_t at) {
  return std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
         std::size_t{png[at + 2]} << 8 | png[at + 3];
}

// Writes the CRC that the chunk at `at` now calls for, so that only deeper checks can see a change.
void Reseal(Bytes& png, std::size_t at) {
  const std::size_t length = ChunkLength(png, at);
  const std::uint32_t crc = Crc32(std::span(png).subspan(at + 4, 4 + length));
  for (int i = 0; i < 4; ++i)
    png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// A chunk `type` holding `data`, in place of the chunk at `at`.
void ReplaceChunk(Bytes& png, std::size_t at, const Bytes& data) {
  const std::size_t length = ChunkLength(png, at);
  png.erase(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
            png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at + 8), data.begin(), data.end());
  for (int i = 0; i < 4; ++i) {
    png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data.size() >> (24 - 8 * i));
  }
  Reseal(png, at);
}

// The program's own indexed PNG of a frame of random entries, as sprite2bmp --indexed writes it.
Bytes IndexedPng(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(width * height));
  for (std::uint8_t& entry : entries) entry = static_cast<std::uint8_t>(random() % 24);
  std::vector<Color> palette(24);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<Color>(random() & 0xFFFFFF);
  Bytes png;
  PngEncoder().EncodeEntries({width, height, entries.data(), width}, palette, {}, png);
  return png;
}

// Any change to the image data is refused by the chunk's CRC, which sees every change of one bit
// (the Adler-32 does not: a change of +d, -2d, +d in three bytes keeps it).
TEST(FrameReaderTest, EveryChangedByteOfImageDataIsRefused) {
  const Bytes png = IndexedPng(48, 48, 7);
  ASSERT_EQ(ReadFrame(png).entries.size(), 48u * 48u);
  const std::size_t idat = FindChunk(png, "IDAT");
  const std::size_t length = ChunkLength(png, idat);
  const std::string refusal =
      "a damaged PNG file (the IDAT chunk at byte " + std::to_string(idat) + " fails its checksum)";
  for (std::size_t i = 0; i < length; ++i) {
    Bytes damaged = png;
    damaged[idat + 8 + i] ^= static_cast<std::uint8_t>(1u << (i % 8));
    try {
      ReadFrame(damaged);
      ADD_FAILURE() << "byte " << i << " read without complaint";
    } catch (const FrameFormatError& error) {
      EXPECT_EQ(error.what(), refusal) << "byte " << i;
    }
  }
}

TEST(FrameReaderTest, DamagedPngChunksAndImageDataAreRefusedWithTheirCause) {
  const Bytes png = IndexedPng(16, 4, 3);
  const std::size_t idat = FindChunk(png, "IDAT");
  const Bytes data(png.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                   png.begin() + static_cast<std::ptrdiff_t>(idat + 8 + ChunkLength(png, idat)));
  const auto changed = [&](const std::function<void(Bytes&)>& change) {
    Bytes copy = png;
    change(copy);
    return copy;
  };
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  };
  const Case cases[] = {
      {"a palette entry changed", changed([](Bytes& f) { f[FindChunk(f, "PLTE") + 8] ^= 1; }),
       "a damaged PNG file (the PLTE chunk at byte 33 fails its checksum)"},
      {"a size changed", changed([](Bytes& f) { f[19] = 15; }),
       "a damaged PNG file (the IHDR chunk at byte 8 fails its checksum)"},
      {"the end chunk's CRC changed", changed([](Bytes& f) { f.back() ^= 0x80; }),
       "a damaged PNG file (the IEND chunk at byte"},
      {"the Adler-32 changed", changed([&](Bytes& f) {
         f[idat + 8 + data.size() - 1] ^= 1;
         Reseal(f, idat);
       }),
       "a damaged PNG file (its image data fails its checksum)"},
      {"the image data cut short",
       changed([&](Bytes& f) { ReplaceChunk(f, idat, Bytes(data.begin(), data.end() - 6)); }),
       "a damaged PNG file (its image data is cut short)"},
      {"bytes after the image data", changed([&](Bytes& f) {
         Bytes longer = data;
         longer.push_back(0);
         ReplaceChunk(f, idat, longer);
       }),
       "a damaged PNG file (bytes after the end of its image data)"},
      {"a size smaller than the image data", changed([](Bytes& f) {
         f[23] = 3;
         Reseal(f, 8);
       }),
       "a damaged PNG file (its image data inflates to more than its size needs)"},
      {"a size larger than the image data", changed([](Bytes& f) {
         f[23] = 5;
         Reseal(f, 8);
       }),
       "a damaged PNG file (its image data is shorter than its size needs)"},
      {"a depth PNG does not have", changed([](Bytes& f) {
         f[24] = 3;
         Reseal(f, 8);
       }),
       "a damaged PNG file (a header of colour type 3 at 3 bits"},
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

// A PNG whose image data is damaged past its valid CRC. The message must be this file's, not the
// reason of an earlier failure on the same thread.
TEST(FrameReaderTest, AFailureShowsItsOwnReason) {
  Bytes silent = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x08, 0x06, 0x00, 0x00, 0x00, 0x89,
      0x9A, 0xF6, 0xD8, 0x00, 0x00, 0x00, 0x65, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5E, 0x62, 0x64,
      0xF8, 0xCF, 0xFD, 0x9F, 0xF1, 0xBF, 0x2A, 0xC3, 0x7F, 0xA6, 0x0B, 0x8C, 0xCC, 0x7F, 0xAA,
      0xC0, 0x6C, 0x10, 0x1F, 0x84, 0x99, 0x18, 0x18, 0xBF, 0x34, 0xB2, 0xFF, 0x64, 0x66, 0xE0,
      0xFC, 0x16, 0xF1, 0x1F, 0x44, 0x83, 0xF0, 0x6F, 0x36, 0x1B, 0xB0, 0x18, 0x13, 0xDF, 0x47,
      0x41, 0xB8, 0xE0, 0x37, 0xEE, 0x66, 0xB0, 0xA0, 0xF0, 0x9B, 0x53, 0x60, 0x31, 0x26, 0x90,
      0xCA, 0x8F, 0x02, 0xA7, 0xC0, 0x82, 0x13, 0x0B, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
      0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
      0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  Reseal(silent, 33);
  auto message = [](const Bytes& file) {
    try {
      ReadFrame(file);
    } catch (const FrameFormatError& error) {
      return std::string(error.what());
    }
    return std::string("read without complaint");
  };
  const std::string own = "a damaged PNG file (its image data is damaged)";
  std::string on_a_new_thread;
  std::thread([&] { on_a_new_thread = message(silent); }).join();
  EXPECT_EQ(on_a_new_thread, own);
  const Bytes png = EncodePng(Sample(false), PngForm::kRgb);
  EXPECT_EQ(message(Bytes(png.begin(), png.end() - 20)),
            "a damaged PNG file (a chunk runs past the end of the file)");
  EXPECT_EQ(message(silent), own);
}

}  // namespace
}  // namespace sprite2bmp
