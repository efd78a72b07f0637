/*
 * Checks what ReadFrame() makes of BMP and PNG bytes that are built in memory, so no test depends
 * on files on disk. Good files come from the support encoders or from AssembleBmp() and are
 * compared by pixels and, for indexed pictures, by palette and entries. Bad ones are mostly good
 * files with a few bytes patched at fixed header offsets, and Refusal() turns the exception into
 * text to compare. For PNG, a patch meant to reach the checks behind the chunk CRC must be
 * followed by Reseal(), or the CRC refusal hides it. Uncovered pixels read as kBackground
 * throughout, whatever way a form marks them.
 */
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

using test_support::AssembleBmp;
using test_support::BmpRows;
using test_support::EncodeBmp;
using test_support::EncodePng;
using test_support::IndexedPicture;
using test_support::Picture;
using test_support::PngForm;
using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint32_t>;

// 5 x 3 with magenta holes, odd width so that BMP rows are padded.
Picture Sample(bool gray) {
  // At 24 bits a row of 5 pixels takes 15 bytes and is padded to 16, so the three rows fill 48
  // bytes. Later tests rely on that size.
  Picture picture{5, 3, {}};
  for (int i = 0; i < 15; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    // Pixels 1, 5, 9 and 13 become holes. The other 11 have distinct values of v, up to 14 * 17 =
    // 238, so neither white nor magenta arises by chance, and the picture has 12 colours in all.
    picture.pixels.push_back(i % 4 == 1 ? kBackground
                             : gray     ? MakeColor(v, v, v)
                                        : MakeColor(v, 255 - v, v ^ 0x3C));
  }
  return picture;
}

// Leaves out palette and entries, so that indexed and true-colour forms of one picture compare
// equal.
Picture AsPicture(const FramePixels& frame) { return {frame.width, frame.height, frame.pixels}; }

// What ReadFrame() refuses `file` with, or that it read it.
std::string Refusal(const Bytes& file) {
  try {
    // The frame is discarded; only whether the call throws matters here.
    ReadFrame(file);
  } catch (const FrameFormatError& error) {
    // Only FrameFormatError is turned into text. Another exception type passes through and fails
    // the test that called.
    return error.what();
  }
  // This matches none of the expected reasons, so a file that is wrongly accepted shows up as a
  // plain text mismatch.
  return "read without complaint";
}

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
    // That form stores its holes as white, and the reader has no way to tell them from real white.
    // No other pixel of the grey sample is white, so the replacement touches the holes alone.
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
  // One alpha per pixel, row by row. Pixel 1 is fully transparent, while pixels 4 and 5, at (1, 1)
  // and (2, 1), are the two that lie between 0 and 255.
  const Bytes alphas = {255, 0, 255, 255, 128, 1};
  // 32-bit pixels whose masks put alpha in the top byte and the colour in the bytes below.
  const auto with_masks = [&](int header_size, std::uint32_t compression, bool rgba,
                              std::vector<std::uint32_t> masks) {
    Values values;
    for (std::size_t i = 0; i < colors.pixels.size(); ++i) {
      const Color c = colors.pixels[i];
      // A Color holds red in its low byte, which already fits the masks in the order red, green,
      // blue. For the other order red and blue are swapped first: (10, 20, 30) is 0x1E140A as it
      // stands and 0x0A141E swapped. The alpha then fills the top byte.
      values.push_back((rgba ? c : MakeColor(BlueOf(c), GreenOf(c), RedOf(c))) |
                       std::uint32_t{alphas[i]} << 24);
    }
    return AssembleBmp({.header_size = header_size,
                        .width = 3,
                        .height = 2,
                        .bits = 32,
                        .compression = compression,
                        .masks = std::move(masks),
                        .pixels = BmpRows(3, values, 32, false)});
  };
  struct Form {
    const char* what;
    Bytes file;
  };
  const Form forms[] = {
      {"PNG RGBA", EncodePng(colors, PngForm::kRgba, alphas)},
      {"PNG indexed with tRNS", EncodePng(colors, PngForm::kPalette, alphas)},
      {"BMP 32 bits, bottom-up", EncodeBmp(colors, 32, false, false, alphas)},
      {"BMP 32 bits, top-down", EncodeBmp(colors, 32, true, false, alphas)},
      {"BMP 32 bits, alpha bit fields in the order red, green, blue, alpha",
       with_masks(40, 6, true, {0xFF, 0xFF00, 0xFF'0000, 0xFF00'0000})},
      {"BMP 32 bits, a 124-byte header with an alpha mask",
       with_masks(124, 3, false, {0xFF'0000, 0xFF00, 0xFF, 0xFF00'0000})},
  };
  // Holes are given by index, counted row by row, and the other pixels keep their full colour even
  // where their alpha is below 255.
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
  // A pixel is uncovered when its alpha is below the threshold. At 128 the pixel of alpha 128
  // stays and the one of alpha 1 goes; at 129 both go. Threshold 0 uncovers nothing, so even the
  // pixel of alpha 0 must come back with its stored colour. Without a threshold, alpha 128 and 1
  // keep their colours but are counted, which gives 2.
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
      // This overload fills the caller's frame and returns how many pixels were half transparent,
      // with the position of one of them.
      const HalfTransparentPixels half = ReadFrame(form.file, frame, c.threshold);
      EXPECT_EQ(AsPicture(frame), c.want);
      EXPECT_EQ(half.count, c.half_transparent);
      // The position is only compared when something was counted. It must be (1, 1) in every form,
      // so bottom-up files have to report the first pixel in picture order, not in file order.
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
    // BMP leaves out depth 2, which the reader refuses as unsupported.
    for (const int depth : png ? std::vector<int>{1, 2, 4, 8} : std::vector<int>{1, 4, 8}) {
      for (const bool other_order : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (png ? "PNG " : "BMP ") << depth << " bits, "
                                          << (other_order ? "interlaced/top-down" : "plain"));
        // Depths 1, 2 and 4 use their full 2, 4 and 16 colours. Depth 8 stops at 200 of 256, which
        // gives the palette that is shorter than its depth allows.
        const int colors = std::min(1 << depth, 200);
        // An odd width leaves the last byte of a packed row partly filled: 13 pixels at 1 bit take
        // two bytes with 3 bits unused.
        test_support::IndexedPicture picture{13, 11, {}, {}};
        // Green is 9 in every entry, so none is magenta and no pixel can turn into a hole.
        for (int i = 0; i < colors; ++i) picture.palette.push_back(MakeColor(i, 9, 255 - i));
        for (int i = 0; i < 13 * 11; ++i) {
          // The remainder keeps each entry inside the palette. Pixel 14, the second of the second
          // row, gives 14 * 7 + 1 = 99, which is entry 3 of 16 and entry 99 of 200.
          picture.entries.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % colors));
        }
        const Bytes file = png ? test_support::EncodeIndexedPng(picture, depth, other_order)
                               : test_support::EncodeIndexedBmp(picture, depth, other_order);
        const FramePixels frame = ReadFrame(file);
        EXPECT_EQ(frame.palette, picture.palette);
        EXPECT_EQ(frame.entries, picture.entries);
        // The loop below indexes the entries by pixel, so the sizes must agree before it runs.
        ASSERT_EQ(frame.pixels.size(), picture.entries.size());
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
          ASSERT_EQ(frame.pixels[i], picture.palette[picture.entries[i]]) << i;
        }
      }
    }
  }
  // Two entries of one colour, one of them transparent: each pixel keeps its own entry.
  const Color red = MakeColor(200, 0, 0);
  // The single alpha byte covers entry 0 only; PNG takes entries beyond the tRNS data as opaque. A
  // reader that found entries again by colour could not tell these two apart.
  const Bytes twins = test_support::EncodeIndexedPng({3, 1, {0, 1, 0}, {red, red}}, 2, false,
                                                     std::vector<std::uint8_t>{0});
  const FramePixels read = ReadFrame(twins);
  EXPECT_EQ(read.entries, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(read.pixels, (std::vector<Color>{kBackground, red, kBackground}));
  // A picture of colours after an indexed one, in the same frame: no entries left over.
  FramePixels frame;
  // The frame is reused on purpose: the first read fills its palette and entries, and the second,
  // of 24 bits, has to clear them, or a caller would take the picture for an indexed one.
  ReadFrame(test_support::EncodeIndexedBmp({1, 1, {0}, {7}}, 8, false), frame);
  ReadFrame(test_support::EncodeBmp({1, 1, {7}}, 24, false), frame);
  EXPECT_TRUE(frame.palette.empty());
  EXPECT_TRUE(frame.entries.empty());
}

TEST(FrameReaderTest, AnEmptyIdatChunkIsNothing) {
  Bytes png = EncodePng(Sample(false), PngForm::kRgba);
  // Length 0, the type, and the CRC, which here covers the type alone. It has to be right, because
  // a chunk that fails its checksum is refused.
  const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
  // next chunk starts at 33.
  png.insert(png.begin() + 33, empty_idat.begin(), empty_idat.end());  // after the IHDR chunk
  EXPECT_EQ(AsPicture(ReadFrame(png)), Sample(false));
}

TEST(FrameReaderTest, AnEmptyFileIsAFrameWithoutPixels) {
  // No bytes at all is a valid frame of 0 x 0, not an error, unlike a file of a few bytes that is
  // neither format.
  const FramePixels frame = ReadFrame({});
  EXPECT_EQ(frame.width, 0);
  EXPECT_EQ(frame.height, 0);
  EXPECT_TRUE(frame.pixels.empty());
}

TEST(FrameReaderTest, WhatIsRefusedAndWhy) {
  // Both base files are kept whole; each case patches its own copy.
  const Bytes bmp = EncodeBmp(Sample(false), 24, false);
  const Bytes png = EncodePng(Sample(false), PngForm::kRgb);
  // Takes the file by value, so the change works on a copy and the cases stay independent of their
  // order.
  auto changed = [](Bytes file, std::function<void(Bytes&)> change) {
    change(file);
    return file;
  };
  // Little-endian, as BMP stores its fields. PNG fields are big-endian and are patched byte by
  // byte instead.
  auto put32 = [](Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  };
  // The BMP offsets used are 14 for the header size, 18 and 22 for width and height, 28 for the
  // bits, 30 for the compression and 46 for the colour count. A height of 0x8000'0000 is
  // -2147483648, whose magnitude does not fit a signed 32-bit integer, yet the message must show
  // 2147483648. The cut at 300 bytes falls inside the palette, which runs from 54 to 54 + 200 * 4
  // = 854. The last case has 12 colours, so index 11 is the first one missing from a palette of
  // 11.
  const Case cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a BMP or PNG file"},
      {"2 bits per pixel", changed(bmp, [](Bytes& f) { f[28] = 2; }),
       "a BMP file of 2 bits per pixel, which is not supported (1, 4, 8, 16, 24 and 32 are)"},
      {"run-length compressed at 24 bits", changed(bmp, [&](Bytes& f) { put32(f, 30, 1); }),
       "a damaged BMP file (8-bit run-length compression at 24 bits per pixel)"},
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
      {"an unknown header", changed(bmp, [&](Bytes& f) { put32(f, 14, 64); }),
       "a BMP file with an information header of 64 bytes, which is not supported"},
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
                 // Bytes 20 to 23 hold the height, big-endian, so 1 and 44 make 256 + 44 = 300.
                 // The header's CRC is not renewed, and the size is still the reason expected: it
                 // is judged before the checksum.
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
    // Only the start of the message is compared, so a reason may leave out the advice that follows
    // it.
    EXPECT_EQ(Refusal(c.file).substr(0, c.reason.size()), c.reason);
  }
}

// The chunks of a PNG file, by where each starts.
std::vector<std::size_t> ChunkStarts(const Bytes& png) {
  std::vector<std::size_t> starts;
  // Starts after the 8-byte signature. The 12 bytes are what a chunk takes without data (length,
  // type, CRC), so the condition guarantees that its length can be read. A length that reaches
  // past the end just ends the loop.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    starts.push_back(at);
    // The length is big-endian and counts the data alone. An IHDR chunk at 8 holds 13 bytes, so
    // the next one is at 8 + 12 + 13 = 33.
    at += 12 + (std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                std::size_t{png[at + 2]} << 8 | png[at + 3]);
  }
  return starts;
}

std::size_t FindChunk(const Bytes& png, const char* type) {
  for (const std::size_t at : ChunkStarts(png)) {
    // The type is the four bytes after the length. The first chunk of that type is returned; later
    // ones of the same type are not looked at.
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
  }
  // ADD_FAILURE marks the test as failed but lets it go on, which a function that returns a value
  // needs, as FAIL() would return without one. The 0 after it is no chunk start.
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

std::size_t ChunkLength(const Bytes& png, std::size_t at) {
  return std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
         std::size_t{png[at + 2]} << 8 | png[at + 3];
}

// Writes the CRC that the chunk at `at` now calls for, so that only deeper checks can see a change.
void Reseal(Bytes& png, std::size_t at) {
  // Relies on the length field, so that field must be right before this is called.
  const std::size_t length = ChunkLength(png, at);
  // The CRC covers type and data but not the length: 4 + length bytes from at + 4. It is stored
  // just behind them, at at + 8 + length, high byte first.
  const std::uint32_t crc = Crc32(std::span(png).subspan(at + 4, 4 + length));
  for (int i = 0; i < 4; ++i)
    png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// A chunk `type` holding `data`, in place of the chunk at `at`.
void ReplaceChunk(Bytes& png, std::size_t at, const Bytes& data) {
  // The old length has to be read before anything moves, as it says how many bytes to erase. The
  // type stays as it is.
  const std::size_t length = ChunkLength(png, at);
  png.erase(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
            png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at + 8), data.begin(), data.end());
  // The new length must be in place before Reseal(), which uses it to find both the data and the
  // place of the CRC. Offsets of later chunks that a caller noted earlier no longer hold if the
  // size changed.
  for (int i = 0; i < 4; ++i) {
    png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data.size() >> (24 - 8 * i));
  }
  Reseal(png, at);
}

// The program's own indexed PNG of a frame of random entries, as sprite2bmp --indexed writes it.
Bytes IndexedPng(int width, int height, unsigned seed) {
  // The standard fixes the sequence of mt19937, so one seed gives the same pixels on every
  // platform.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(width * height));
  // A plain remainder instead of a standard distribution, whose results differ between libraries.
  // Values stay below 24, the size of the palette, so no entry lies past it.
  for (std::uint8_t& entry : entries) entry = static_cast<std::uint8_t>(random() % 24);
  std::vector<Color> palette(24);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<Color>(random() & 0xFFFFFF);
  Bytes png;
  // The view points into `entries` and gives the width as its stride too: the rows follow each
  // other without gaps.
  PngEncoder().EncodeEntries({width, height, entries.data(), width}, palette, {}, png);
  return png;
}

// Any change to the image data is refused by the chunk's CRC, which sees every change of one bit
// (the Adler-32 does not: a change of +d, -2d, +d in three bytes keeps it).
TEST(FrameReaderTest, EveryChangedByteOfImageDataIsRefused) {
  const Bytes png = IndexedPng(48, 48, 7);
  // Makes sure the undamaged file reads, so that the refusals below can only come from the changed
  // bit.
  ASSERT_EQ(ReadFrame(png).entries.size(), 48u * 48u);
  const std::size_t idat = FindChunk(png, "IDAT");
  const std::size_t length = ChunkLength(png, idat);
  // The message names where the chunk starts, not which byte was changed, so one text serves for
  // all the changes.
  const std::string refusal =
      "a damaged PNG file (the IDAT chunk at byte " + std::to_string(idat) +
      " fails its checksum); save it again as PNG or as an uncompressed BMP";
  for (std::size_t i = 0; i < length; ++i) {
    Bytes damaged = png;
    // Flips one bit in a fresh copy, at a position that moves with i, so that all eight bit
    // positions get their turn. Data starts 8 bytes into the chunk, after length and type.
    damaged[idat + 8 + i] ^= static_cast<std::uint8_t>(1u << (i % 8));
    EXPECT_EQ(Refusal(damaged), refusal) << "byte " << i;
  }
}

TEST(FrameReaderTest, DamagedPngChunksAndImageDataAreRefusedWithTheirCause) {
  const Bytes png = IndexedPng(16, 4, 3);
  const std::size_t idat = FindChunk(png, "IDAT");
  // The whole zlib stream of the file, kept apart so that cases can put back a shorter or longer
  // one.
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
  // Cases that leave the CRC alone expect the checksum refusal of the chunk they touched. Those
  // that call Reseal() or ReplaceChunk() get past it and reach the check they are named for.
  const Case cases[] = {
      {"a palette entry changed", changed([](Bytes& f) { f[FindChunk(f, "PLTE") + 8] ^= 1; }),
       "a damaged PNG file (the PLTE chunk at byte 33 fails its checksum)"},
      {"a size changed", changed([](Bytes& f) { f[19] = 15; }),
       "a damaged PNG file (the IHDR chunk at byte 8 fails its checksum)"},
      {"the end chunk's CRC changed", changed([](Bytes& f) { f.back() ^= 0x80; }),
       "a damaged PNG file (the IEND chunk at byte"},
      {"the Adler-32 changed", changed([&](Bytes& f) {
         // A zlib stream ends with its Adler-32, so the last data byte belongs to it. The length
         // is unchanged, which keeps `idat` and `data` valid for the copy.
         f[idat + 8 + data.size() - 1] ^= 1;
         Reseal(f, idat);
       }),
       "a damaged PNG file (its image data fails its checksum)"},
      {"the image data cut short",
       changed([&](Bytes& f) { ReplaceChunk(f, idat, Bytes(data.begin(), data.end() - 6)); }),
       "a damaged PNG file (its image data is cut short)"},
      {"bytes after the image data", changed([&](Bytes& f) {
         // A zero byte behind the Adler-32 leaves the stream itself intact, so only a check for
         // leftover bytes can notice it.
         Bytes longer = data;
         longer.push_back(0);
         ReplaceChunk(f, idat, longer);
       }),
       "a damaged PNG file (bytes after the end of its image data)"},
      {"a size smaller than the image data", changed([](Bytes& f) {
         // The low byte of the height, 4 before. Without interlacing a row takes 17 bytes, a
         // filter byte and 16 entries, so the data inflates to 68 bytes where 3 rows need 51.
         f[23] = 3;
         Reseal(f, 8);
       }),
       "a damaged PNG file (its image data inflates to more than its size needs)"},
      {"a size larger than the image data", changed([](Bytes& f) {
         // The same 68 bytes now fall short of the 85 that 5 rows need.
         f[23] = 5;
         Reseal(f, 8);
       }),
       "a damaged PNG file (its image data is shorter than its size needs)"},
      {"a depth PNG does not have", changed([](Bytes& f) {
         // Byte 24 is the bit depth. Colour type 3, indexed, allows 1, 2, 4 and 8 bits.
         f[24] = 3;
         Reseal(f, 8);
       }),
       "a damaged PNG file (a header of colour type 3 at 3 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.file).substr(0, c.reason.size()), c.reason);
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
  // Gives the IDAT chunk, which follows the IHDR chunk at byte 33, a matching CRC, so that the
  // damage is only found when the data is inflated.
  Reseal(silent, 33);
  const std::string own =
      "a damaged PNG file (its image data is damaged); save it again as PNG or as an uncompressed "
      "BMP";
  std::string on_a_new_thread;
  // A new thread has no earlier failure that could leak into the message, so this gives the reason
  // in its pure form. join() comes before the string is read, which also keeps the captured
  // references valid.
  std::thread([&] { on_a_new_thread = Refusal(silent); }).join();
  EXPECT_EQ(on_a_new_thread, own);
  // Now a different failure on this thread first, then the same file again: the second message
  // must not repeat the chunk refusal that came just before it.
  const Bytes png = EncodePng(Sample(false), PngForm::kRgb);
  EXPECT_EQ(
      Refusal(Bytes(png.begin(), png.end() - 20)),
      "a damaged PNG file (a chunk runs past the end of the file); save it again as PNG or as "
      "an uncompressed BMP");
  EXPECT_EQ(Refusal(silent), own);
}

// BMP files of every form that editors write, each small and made here.

// Distinct colours, none of them magenta.
std::vector<Color> Colors(int count) {
  std::vector<Color> colors;
  for (int i = 0; i < count; ++i) {
    // Red counts up, so up to 256 colours are distinct. Green is 0 only at i = 255, where blue is
    // 766 mod 256 = 254, so even that last one is not magenta.
    colors.push_back(MakeColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 3 + 1)));
  }
  return colors;
}

// What a file must read as; `palette` and `entries` only for an indexed picture.
struct Expected {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;
  std::vector<Color> palette{};
  std::vector<std::uint8_t> entries{};
};

// An indexed picture from its palette and per pixel an entry, or -1 for uncovered (entry 0).
Expected Indexed(int width, int height, const std::vector<Color>& palette,
                 const std::vector<int>& cells) {
  // The palette is stored as given; pixels and entries are then built cell by cell and stay
  // equally long.
  Expected want{width, height, {}, palette, {}};
  for (const int cell : cells) {
    // The cell is tested before it is used as an index, since -1 would become a huge size_t.
    want.pixels.push_back(cell < 0 ? kBackground : palette[static_cast<std::size_t>(cell)]);
    want.entries.push_back(static_cast<std::uint8_t>(cell < 0 ? 0 : cell));
  }
  return want;
}

TEST(FrameReaderTest, EveryBmpFormReadsPixelForPixel) {
  constexpr int U = -1;  // uncovered
  // The RLE4 case uses entries 0 to 5. Its runs of one, 0x1F and 0x2F, carry 15 in the unused
  // half, past this palette, so a reader that checked that half would refuse a good file.
  const std::vector<Color> six = Colors(6);
  const Color white = MakeColor(255, 255, 255);
  // Pixels are listed from the top row down, whichever order the file stores them in; BmpRows() is
  // told that order by its last argument.
  const Values r5g6b5 = {0xF800, 0x18E3, 0x07E0, 0x001F};
  // Channels are scaled to 0-255 and rounded. 0x18E3 holds red 3, green 7 and blue 3: 3 * 255 / 31
  // = 24.7 becomes 25, and 7 * 255 / 63 = 28.3 becomes 28.
  const Expected r5g6b5_read{
      2,
      2,
      {MakeColor(255, 0, 0), MakeColor(25, 28, 25), MakeColor(0, 255, 0), MakeColor(0, 0, 255)}};
  struct Case {
    const char* what;
    Bytes file;
    Expected want;
  };
  // In the RLE8 case the third row from the bottom writes one pixel, entry 3, and stands at column
  // 1. The move of 2 right and 1 up leads to column 3 of the top row, where entry 2 goes; what was
  // passed over stays uncovered. In the 10-bit case 0xE000'0403 holds alpha 3 of 3, red 512, green
  // 1 and blue 3 of 1023, which round to 128, 0 and 1. A 12-byte header has no colour count, so
  // its palette of 3 ends where the pixels start.
  const Case cases[] = {
      {"RLE8: an absolute run and its pad byte, runs, an early end of row, a move, an early end",
       AssembleBmp({.width = 5,
                    .height = 4,
                    .bits = 8,
                    .compression = 1,
                    .palette = Colors(4),
                    .pixels = {0, 3, 2, 3, 1, 0, 2, 0, 0, 0,  // bottom row, then its end
                               2, 1, 0, 0,                    // two pixels, the row ends
                               1, 3, 0, 2, 2, 1,              // one pixel, 2 right and 1 up
                               1, 2, 0, 1}}),                 // one pixel, the picture ends
       Indexed(5, 4, Colors(4), {U, U, U, 2, U,               //
                                 3, U, U, U, U,               //
                                 1, 1, U, U, U,               //
                                 2, 3, 1, 0, 0})},
      {"RLE4, odd width: runs of two entries in turn, absolute runs with and without a pad byte, "
       "the unused half of a run of one",
       AssembleBmp({.width = 5,
                    .height = 3,
                    .bits = 4,
                    .compression = 2,
                    .palette = six,
                    .pixels = {5, 0x12, 0,    0,                       //
                               0, 5,    0x34, 0x51, 0x20, 0,    0, 0,  //
                               0, 3,    0x45, 0x00, 1,    0x1F, 1, 0x2F, 0, 1}}),
       Indexed(5, 3, six,
               {4, 5, 0, 1, 2,  //
                3, 4, 5, 1, 2,  //
                1, 2, 1, 2, 1})},
      {"16 bits without bit fields: 5-5-5, the top bit unused, rounded to 8 bits",
       AssembleBmp(
           {.width = 3,
            .height = 2,
            .bits = 16,
            .pixels = BmpRows(3, Values{0x7FFF, 0x0C63, 0x801F, 0x7C00, 0x03E0, 0}, 16, false)}),
       {3,
        2,
        {white, MakeColor(25, 25, 25), MakeColor(0, 0, 255), MakeColor(255, 0, 0),
         MakeColor(0, 255, 0), 0}}},
      {"16 bits, 5-6-5 bit fields after a 40-byte header, top-down",
       AssembleBmp({.width = 2,
                    .height = -2,
                    .bits = 16,
                    .compression = 3,
                    .masks = {0xF800, 0x07E0, 0x001F},
                    .pixels = BmpRows(2, r5g6b5, 16, true)}),
       r5g6b5_read},
      {"16 bits, 5-6-5 bit fields in a 52-byte header",
       AssembleBmp({.header_size = 52,
                    .width = 2,
                    .height = 2,
                    .bits = 16,
                    .compression = 3,
                    .masks = {0xF800, 0x07E0, 0x001F},
                    .pixels = BmpRows(2, r5g6b5, 16, false)}),
       r5g6b5_read},
      {"32 bits, 10-bit bit fields and 2 bits of alpha in a 56-byte header",
       AssembleBmp(
           {.header_size = 56,
            .width = 3,
            .height = 1,
            .bits = 32,
            .compression = 3,
            .masks = {0x3FF0'0000, 0x000F'FC00, 0x0000'03FF, 0xC000'0000},
            .pixels = BmpRows(3, Values{0xFFFF'FFFF, 0xE000'0403, 0x000F'FC00}, 32, false)}),
       {3, 1, {white, MakeColor(128, 0, 1), kBackground}}},
      {"32 bits, alpha bit fields after a 40-byte header, alpha 0 in every pixel: no alpha",
       AssembleBmp({.width = 2,
                    .height = 1,
                    .bits = 32,
                    .compression = 6,
                    .masks = {0xFF, 0xFF00, 0xFF'0000, 0xFF00'0000},
                    .pixels = BmpRows(2, Values{0x0033'2211, 0x0066'5544}, 32, false)}),
       {2, 1, {MakeColor(0x11, 0x22, 0x33), MakeColor(0x44, 0x55, 0x66)}}},
      {"32 bits in a 108-byte header, the fourth byte 0",
       AssembleBmp({.header_size = 108,
                    .width = 2,
                    .height = 1,
                    .bits = 32,
                    .pixels = BmpRows(2, Values{0x0011'2233, 0x00FF'00FF}, 32, false)}),
       {2, 1, {MakeColor(0x11, 0x22, 0x33), kBackground}}},
      {"8 bits in a 124-byte header, top-down",
       AssembleBmp({.header_size = 124,
                    .width = 3,
                    .height = -2,
                    .bits = 8,
                    .palette = Colors(3),
                    .pixels = BmpRows(3, Values{2, 0, 1, 1, 1, 0}, 8, true)}),
       Indexed(3, 2, Colors(3), {2, 0, 1, 1, 1, 0})},
      {"core header, 1 bit",
       AssembleBmp({.header_size = 12,
                    .width = 3,
                    .height = 2,
                    .bits = 1,
                    .palette = Colors(2),
                    .pixels = BmpRows(3, Values{0, 1, 1, 1, 0, 1}, 1, false)}),
       Indexed(3, 2, Colors(2), {0, 1, 1, 1, 0, 1})},
      {"core header, 4 bits, a palette of 3 entries before the pixels",
       AssembleBmp({.header_size = 12,
                    .width = 3,
                    .height = 1,
                    .bits = 4,
                    .palette = Colors(3),
                    .pixels = BmpRows(3, Values{2, 0, 1}, 4, false)}),
       Indexed(3, 1, Colors(3), {2, 0, 1})},
      {"core header, 8 bits",
       AssembleBmp({.header_size = 12,
                    .width = 2,
                    .height = 2,
                    .bits = 8,
                    .palette = Colors(5),
                    .pixels = BmpRows(2, Values{4, 3, 2, 1}, 8, false)}),
       Indexed(2, 2, Colors(5), {4, 3, 2, 1})},
      {"core header, 24 bits",
       AssembleBmp({.header_size = 12,
                    .width = 2,
                    .height = 1,
                    .bits = 24,
                    .pixels = BmpRows(2, Values{0x11'2233, 0xFF'00FF}, 24, false)}),
       {2, 1, {MakeColor(0x11, 0x22, 0x33), kBackground}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePixels frame;
    // No form here has partial alpha: the 2-bit alpha occurs only as 3 of 3 and as 0.
    EXPECT_EQ(ReadFrame(c.file, frame).count, 0u);
    EXPECT_EQ(frame.width, c.want.width);
    EXPECT_EQ(frame.height, c.want.height);
    EXPECT_EQ(frame.pixels, c.want.pixels);
    // For a picture of colours the expected palette and entries are empty, so this also checks
    // that it is not reported as indexed.
    EXPECT_EQ(frame.palette, c.want.palette);
    EXPECT_EQ(frame.entries, c.want.entries);
  }
}

// Fields that writers fill in loosely are taken as they come.
TEST(FrameReaderTest, BmpFieldsThatWritersFillLooselyAreAccepted) {
  const Values values = {0x11'2233, 0x44'5566, 0x77'8899};
  // The same colours as in `values`, but a Color has red in its low byte, while a 24-bit BMP value
  // has blue there.
  const Expected want{3, 1, {0x33'2211, 0x66'5544, 0x99'8877}};
  // Three pixels take 9 bytes and are padded to 12, so the file has 54 + 12 = 66 bytes.
  Bytes rows = BmpRows(3, values, 24, false);
  const auto with = [&](std::function<void(Bytes&)> change) {
    Bytes file = AssembleBmp({.width = 3, .height = 1, .bits = 24, .pixels = rows});
    change(file);
    return file;
  };
  const auto put32 = [](Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"the file's size and the image size 0", with([&](Bytes& f) {
         // Offset 2 is the size of the file and 34 the size of the pixel data. Writers may leave
         // both 0, so 0 has to mean "not given" rather than "nothing there".
         put32(f, 2, 0);
         put32(f, 34, 0);
       })},
      {"bytes after the rows, in neither size", with([](Bytes& f) { f.push_back(0); })},
      {"bytes after the rows that both sizes count", with([&](Bytes& f) {
         f.insert(f.end(), {0, 0});
         // Runs after the insertion, so that the size counts the two extra bytes. The image size
         // likewise becomes 12 + 2 = 14.
         put32(f, 2, static_cast<std::uint32_t>(f.size()));
         put32(f, 34, 14);
       })},
      {"a colour count at 24 bits, no palette", with([&](Bytes& f) { put32(f, 46, 256); })},
      {"no resolution", with([&](Bytes& f) {
         // Offsets 38 and 42 are the horizontal and vertical resolution. Zero is accepted, whereas
         // a negative one is refused in the test below.
         put32(f, 38, 0);
         put32(f, 42, 0);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal would throw out of this call and fail the test, so reading at all is half of what
    // is checked.
    const FramePixels frame = ReadFrame(c.file);
    EXPECT_EQ(frame.pixels, want.pixels);
  }
}

TEST(FrameReaderTest, BmpRefusalsSayWhyAndWhatToDo) {
  const auto put32 = [](Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  const auto changed = [](Bytes file, std::function<void(Bytes&)> change) {
    change(file);
    return file;
  };
  // A picture 2 pixels wide with 2 colours, one row high unless told otherwise, so a few bytes are
  // enough to run over each limit.
  const auto rle8 = [](Bytes pixels, std::int32_t height = 1) {
    return AssembleBmp({.width = 2,
                        .height = height,
                        .bits = 8,
                        .compression = 1,
                        .palette = Colors(2),
                        .pixels = std::move(pixels)});
  };
  // One pixel, with 4 bytes of data: a whole row at 32 bits, and at 16 bits a pixel with its
  // padding. Only the masks can then be at fault.
  const auto fields = [](int bits, std::vector<std::uint32_t> masks, int header_size = 40) {
    return AssembleBmp({.header_size = header_size,
                        .width = 1,
                        .height = 1,
                        .bits = bits,
                        .compression = 3,
                        .masks = std::move(masks),
                        .pixels = Bytes(4, 0)});
  };
  // 54 bytes of headers and 48 of rows make 102, the numbers that the size and offset refusals
  // quote.
  const Bytes bgr = EncodeBmp(Sample(false), 24, false);  // 5 x 3
  // Two palette entries of 4 bytes follow the headers, so the pixels start at 62 and an offset of
  // 58 points into the palette.
  const Bytes indexed = test_support::EncodeIndexedBmp({2, 1, {0, 1}, Colors(2)}, 8, false);
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  };
  // A move above the top row is not refused by itself, only the pixels written after it. An image
  // size of 2 ends the run-length data after its first pair, although the end code is still in the
  // file. The green mask 0x1'FF00 covers bits 8 to 16 and meets red, which starts at bit 16. Masks
  // after a 40-byte header reach from byte 54 to 66, so a cut at 60 goes through them.
  const Case cases[] = {
      {"RLE8, a run past the end of the row", rle8({3, 0, 0, 1}),
       "a damaged BMP file (its run-length data puts pixels past the end of row 0)"},
      {"RLE8, an absolute run past the end of the row", rle8({0, 3, 0, 1, 0, 0, 0, 1}),
       "(its run-length data puts pixels past the end of row 0)"},
      {"RLE8, pixels after the last row ended", rle8({2, 0, 0, 0, 1, 0, 0, 1}),
       "(its run-length data puts pixels above the top row)"},
      {"RLE8, pixels after a move above the top", rle8({0, 2, 0, 1, 1, 0, 0, 1}),
       "(its run-length data puts pixels above the top row)"},
      {"RLE8 without an end", rle8({2, 0}), "(its run-length data ends before its end code)"},
      {"RLE8, an absolute run cut short", rle8({0, 5, 1, 1}),
       "(its run-length data ends before its end code)"},
      {"RLE8, a move cut short", rle8({0, 2, 1}), "(its run-length data ends before its end code)"},
      {"RLE8, the end past the size the header gives",
       changed(rle8({2, 0, 0, 1}), [&](Bytes& f) { put32(f, 34, 2); }),
       "(its run-length data ends before its end code)"},
      {"RLE8, an entry past the palette", rle8({2, 5, 0, 1}),
       "(colour index 5 lies past its palette of 2)"},
      {"RLE4, an entry past the palette",
       AssembleBmp({.width = 2,
                    .height = 1,
                    .bits = 4,
                    .compression = 2,
                    .palette = Colors(2),
                    .pixels = {2, 0x13, 0, 1}}),
       "(colour index 3 lies past its palette of 2)"},
      {"RLE8 top-down", rle8({2, 0, 0, 1}, -1), "(run-length compressed rows stored top-down)"},
      {"RLE8 data longer than the file",
       changed(rle8({2, 0, 0, 1}), [&](Bytes& f) { put32(f, 34, 5); }),
       "(its compressed pixel data runs past the end)"},
      {"RLE4 at 8 bits", changed(rle8({2, 0, 0, 1}), [&](Bytes& f) { put32(f, 30, 2); }),
       "(4-bit run-length compression at 8 bits per pixel)"},
      {"bit fields at 24 bits",
       changed(fields(16, {0xF800, 0x07E0, 0x1F}), [](Bytes& f) { f[28] = 24; }),
       "(bit fields at 24 bits per pixel)"},
      {"a mask of two runs", fields(16, {0xF00F, 0x0F00, 0x00F0}),
       "(its red bit mask 0x0000F00F is not one run of bits)"},
      {"masks that overlap", fields(32, {0xFF'0000, 0x1'FF00, 0xFF}),
       "(its red and green bit masks overlap)"},
      {"the alpha mask over blue", fields(32, {0xFF'0000, 0xFF00, 0xFF, 0xFF}, 56),
       "(its blue and alpha bit masks overlap)"},
      {"a mask past 16 bits", fields(16, {0x1F'0000, 0x07E0, 0x1F}),
       "(its red bit mask 0x001F0000 reaches past a pixel's 16 bits)"},
      {"no colour masks", fields(32, {0, 0, 0}), "(its colour bit masks are all 0)"},
      {"masks cut short",
       changed(fields(16, {0xF800, 0x07E0, 0x1F}), [](Bytes& f) { f.resize(60); }),
       "(cut short in its headers)"},
      {"2 planes", changed(bgr, [](Bytes& f) { f[26] = 2; }), "(2 colour planes where BMP has 1)"},
      {"pixels inside the headers", changed(bgr, [&](Bytes& f) { put32(f, 10, 50); }),
       "(its pixel data starts at byte 50, inside its headers)"},
      {"pixels inside the palette", changed(indexed, [&](Bytes& f) { put32(f, 10, 58); }),
       "(its pixel data starts at byte 58, inside its palette)"},
      {"pixels past the end", changed(bgr, [&](Bytes& f) { put32(f, 10, 9999); }),
       "(its pixel data starts at byte 9999 of 102)"},
      {"an image size short of the rows", changed(bgr, [&](Bytes& f) { put32(f, 34, 47); }),
       "(its header gives 47 bytes of pixel data where 5 x 3 pixels take 48)"},
      {"a file shorter than its header says", Bytes(bgr.begin(), bgr.end() - 1),
       "(cut short: 101 bytes of 102)"},
      {"rows cut short, no file size",
       changed(Bytes(bgr.begin(), bgr.end() - 1), [&](Bytes& f) { put32(f, 2, 0); }),
       "(its rows run past the end)"},
      {"a negative horizontal resolution",
       changed(bgr, [&](Bytes& f) { put32(f, 38, 0xFFFF'FFFF); }),
       "(a resolution of -1 pixels per metre)"},
      {"a negative vertical resolution",
       changed(bgr, [&](Bytes& f) { put32(f, 42, static_cast<std::uint32_t>(-2835)); }),
       "(a resolution of -2835 pixels per metre)"},
      {"a core header of 32 bits",
       AssembleBmp({.header_size = 12, .width = 1, .height = 1, .bits = 32, .pixels = Bytes(4)}),
       "(32 bits per pixel in a 12-byte header)"},
      {"a core header without a palette",
       AssembleBmp({.header_size = 12, .width = 1, .height = 1, .bits = 8, .pixels = Bytes(4)}),
       "(no palette)"},
      {"a JPEG picture inside",
       AssembleBmp({.width = 1, .height = 1, .bits = 0, .compression = 4, .pixels = Bytes(9)}),
       "a BMP file that holds a JPEG picture; save it as an uncompressed BMP or as PNG"},
      {"a PNG picture inside",
       AssembleBmp({.width = 1, .height = 1, .bits = 0, .compression = 5, .pixels = Bytes(9)}),
       "a BMP file that holds a PNG picture; save it as an uncompressed BMP or as PNG"},
      {"an unknown compression", changed(bgr, [&](Bytes& f) { put32(f, 30, 11); }),
       "a BMP file of compression type 11, which is not supported; save it as"},
  };
  // A damaged file is to be saved again, while a sound one of an unsupported kind is to be saved
  // as another kind; the two endings keep that difference.
  const std::string again = "; save it again as an uncompressed BMP or as PNG";
  const std::string as = "; save it as an uncompressed BMP or as PNG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = Refusal(c.file);
    // A search rather than a comparison from the start, because most reasons here leave out the
    // words "a damaged BMP file".
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // The ending to expect follows from how the message itself begins, so the cases need no field
    // for it.
    const bool damaged = message.starts_with("a damaged BMP file (");
    EXPECT_TRUE(message.ends_with(damaged ? again : as)) << message;
  }
}

// Run-length data of any shape reads as the same frame stored uncompressed, where the pixels
// that it leaves out are the ones whose entry is magenta there.
TEST(FrameReaderTest, RunLengthDataReadsAsTheSameFrameUncompressed) {
  std::mt19937 random(20240601);
  // Gives 0 to n - 1, and n must be above 0. The remainder is taken unsigned, so the result is
  // never negative.
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // One generator runs through all the rounds, so each picture depends on the rounds before it. To
  // repeat a failing one, run the loop from 0 up to it.
  for (std::uint32_t seed = 0; seed < 500; ++seed) {
    const int bits = seed % 2 == 0 ? 8 : 4;
    // Values in braces are evaluated from left to right, so the width is drawn before the height
    // with every compiler.
    IndexedPicture picture{1 + below(40), 1 + below(12), {}, {}};
    // From 2 colours up to all that the depth holds: 2 + (0 to 254) gives at most 256 at 8 bits,
    // and 2 + (0 to 14) at most 16 at 4 bits.
    const int colors = 2 + below((1 << bits) - 1);
    picture.palette = Colors(colors);
    // One round in four, on average, has no entry to leave out, and so tests pictures that are
    // fully covered.
    const int skipped = below(4) == 0 ? -1 : below(colors);
    // With magenta as its colour, that entry reads as uncovered from the uncompressed file too,
    // which makes the two frames comparable.
    if (skipped >= 0) picture.palette[static_cast<std::size_t>(skipped)] = kBackground;
    int entry = below(colors);
    for (int i = 0; i < picture.width * picture.height; ++i) {
      const int choice = below(8);
      // Six times in eight the entry before is kept, which makes the runs that this compression is
      // about. A 7 takes the entry to leave out, if there is one; otherwise a new entry is drawn.
      if (choice >= 6) entry = choice == 7 && skipped >= 0 ? skipped : below(colors);
      picture.entries.push_back(static_cast<std::uint8_t>(entry));
    }
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << bits << " bits, "
                                      << picture.width << " x " << picture.height);
    // The reference: the uncompressed reader is checked on its own by the tests above.
    const FramePixels plain = ReadFrame(test_support::EncodeIndexedBmp(picture, bits, false));
    FramePixels packed;
    ASSERT_NO_THROW(
        ReadFrame(test_support::EncodeRunLengthBmp(picture, bits, seed, skipped), packed));
    // Stops the test if the frames differ, and so also settles that both have the same number of
    // pixels.
    ASSERT_EQ(packed.pixels, plain.pixels);
    EXPECT_EQ(packed.palette, plain.palette);
    ASSERT_EQ(plain.entries.size(), plain.pixels.size());
    ASSERT_EQ(packed.entries.size(), plain.entries.size());
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
      // Entries are only compared where a pixel is covered. One that the run-length data leaves
      // out gets entry 0, while the uncompressed file still names the magenta entry, say 3, so the
      // two may differ there.
      if (plain.pixels[i] != kBackground) {
        ASSERT_EQ(packed.entries[i], plain.entries[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
