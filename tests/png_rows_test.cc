/*
 * Builds small random PNG files in memory and checks the reader that delivers rows one at a time
 * against ReadPicture(), which reads the whole picture. RandomPng() filters, compresses and wraps
 * the rows itself, so the files don't depend on either reader. The files, some of them damaged on
 * purpose, go to ExpectSameAsWhole(). The check runs one way: a file the row reader accepts must
 * also be read by ReadPicture(), with the same result, while a declined file passes unless the
 * caller expected it to be read. The random engines have fixed seeds.
 */
#include "image/png_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

#include "image/zlib_checks.h"
#include "support/gathered_rows.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test_support::GatheredRows;

// Reads `file` by rows, `max_pixels` at most; false where the row reader declines it.
bool ReadByRows(const Bytes& file, int alpha_threshold, GatheredRows& rows,
                HalfTransparentPixels& half, std::uint64_t max_pixels = UINT64_MAX) {
  // The order of the rows is checked here on each call, so it also holds for the rows handed over
  // before a file is declined.
  const bool read = test_support::ReadByRows(file, alpha_threshold, max_pixels, rows, half);
  EXPECT_TRUE(rows.in_order);
  return read;
}

// Writes the length, the type, the data and the checksum, both numbers with the high byte first.
// The length counts the data alone, so an empty chunk still takes 12 bytes.
void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  // The checksum covers the type and the data but not the length, so its start is taken after the
  // length has been written.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const std::uint32_t crc = Crc32(std::span(png).subspan(start));
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// Samples per pixel: 3 for colour type 2, 2 for type 4, 4 for type 6, and 1 for types 0 and 3.
int Channels(int color_type) {
  return color_type == 2 ? 3 : color_type == 4 ? 2 : color_type == 6 ? 4 : 1;
}

// The filter's guess for byte i from the unfiltered bytes before it and above it.
int Predict(int filter, const Bytes& row, const Bytes& above, std::size_t i, std::size_t step) {
  // Bytes left of the first pixel count as 0. For the first row the caller passes an `above` of
  // zeros, so b and c are 0 there too.
  const int a = i >= step ? row[i - step] : 0;
  const int b = above[i];
  const int c = i >= step ? above[i - step] : 0;
  switch (filter) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      // The sum is taken in int, so it can't wrap at 256 before it is halved: 200 and 100 give
      // 150.
      return (a + b) / 2;
    case 4: {
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // The order of the comparisons settles ties, left before above before above-left, and a
      // reader must settle them alike. With a = 10, b = 20, c = 15, p is 15 and the distances are
      // 5, 5 and 0, so c is taken.
      return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default:
      return 0;
  }
}

// A PNG file of random rows, each with a random filter, of the colour type and depth given; with
// a tRNS chunk where `transparency`, whose key is one of the few values the samples take, so
// that some pixels match it. Palette images get `palette_size` entries.
Bytes RandomPng(std::mt19937& random, int color_type, int depth, int width, int height,
                bool transparency, int palette_size) {
  // Bits of one pixel. A row is rounded up to whole bytes: 19 pixels of 1 bit take (19 + 7) / 8 =
  // 3 bytes, the last with 5 spare bits. `step` is the distance in bytes to the same byte of the
  // pixel before, at least 1 where several pixels share a byte; type 6 at 16 bits gives 8.
  const std::size_t bits = static_cast<std::size_t>(Channels(color_type) * depth);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
  const std::size_t step = std::max<std::size_t>(1, bits / 8);
  // Few byte values, so that keys and palette ends are met, and half-transparent alphas too.
  const std::uint8_t values[] = {0x00, 0xFF, 0x80, 0x01, static_cast<std::uint8_t>(random())};
  std::uniform_int_distribution<int> pick(0, 4);
  Bytes raw;
  Bytes above(row_bytes, 0);
  for (int y = 0; y < height; ++y) {
    const int filter = static_cast<int>(random() % 5);
    Bytes row(row_bytes);
    for (auto& byte : row) byte = values[pick(random)];
    // The remainder lets an index reach palette_size itself, one past the last entry, when the
    // palette is short: with 254 entries, indices run from 0 to 254. With 256 entries the bytes
    // stay as they are. At lower depths a byte holds several indices, so it is left alone.
    if (color_type == 3 && depth == 8) {
      for (auto& byte : row) byte = static_cast<std::uint8_t>(byte % (palette_size + 1));
    }
    raw.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The difference is kept modulo 256, as the cast does it: 5 less a guess of 10 is stored as
      // 251, and adding the guess back gives 5 again.
      raw.push_back(static_cast<std::uint8_t>(row[i] - Predict(filter, row, above, i, step)));
    }
    // The next row is predicted from the unfiltered bytes, since those are what a reader has at
    // hand when it undoes the filter.
    above = row;
  }
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  for (const std::uint32_t side :
       {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      ihdr.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  ihdr.insert(ihdr.end(),
              {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color_type), 0, 0, 0});
  AppendChunk(png, "IHDR", ihdr);
  // A chunk that has no bearing on the pixels, which the readers have to pass over.
  AppendChunk(png, "tEXt", {'a', 0, 'b'});
  if (color_type == 3) {
    Bytes palette;
    for (int k = 0; k < 3 * palette_size; ++k) palette.push_back(values[pick(random)]);
    AppendChunk(png, "PLTE", palette);
  }
  if (transparency) {
    Bytes key;
    // Palette images get one alpha byte per entry; the others get a two-byte key value per
    // channel. Below 16 bits the high byte of each value stays 0, because no sample could match it
    // otherwise.
    const int count = color_type == 3 ? palette_size : 2 * Channels(color_type);
    for (int k = 0; k < count; ++k)
      key.push_back(color_type == 3 || k % 2 == 1 || depth == 16 ? values[pick(random)] : 0);
    AppendChunk(png, "tRNS", key);
  }
  // The buffer starts at the largest size zlib may need; compress2() then sets `size` to the bytes
  // really written, and the rest is cut off.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes data(size);
  compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  data.resize(size);
  // The image data split over two IDAT chunks, the first sometimes empty.
  const std::size_t split = random() % (data.size() + 1);
  // The split may fall anywhere in the stream, its ends included, so a reader must carry the
  // inflate state across chunks. When it falls at the end, the second chunk is the empty one.
  AppendChunk(png, "IDAT", Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(split)));
  AppendChunk(png, "IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(split), data.end()));
  AppendChunk(png, "IEND", {});
  return png;
}

struct Form {
  int color_type;
  int depth;
  bool transparency;
};

// Every colour type at every depth PNG has, with and without a tRNS chunk where it may have one.
std::vector<Form> EveryForm() {
  // Depth 16 has no palette form, and types 2, 4 and 6 start at depth 8. Types 4 and 6 carry their
  // own alpha, so they come without tRNS. This makes 26 forms.
  std::vector<Form> forms;
  for (const int depth : {1, 2, 4, 8, 16}) {
    for (const bool key : {false, true}) forms.push_back({0, depth, key});
    if (depth <= 8) {
      for (const bool key : {false, true}) forms.push_back({3, depth, key});
    }
    if (depth >= 8) {
      for (const bool key : {false, true}) forms.push_back({2, depth, key});
      forms.push_back({4, depth, false});
      forms.push_back({6, depth, false});
    }
  }
  return forms;
}

// Where the row reader reads a file, the whole reader reads it too, to the same pixels.
void ExpectSameAsWhole(const Bytes& file, int alpha_threshold, bool rows_expected) {
  GatheredRows rows;
  HalfTransparentPixels by_rows;
  const bool read = ReadByRows(file, alpha_threshold, rows, by_rows);
  if (rows_expected) {
    EXPECT_TRUE(read);
  }
  // Declining is allowed where the caller did not ask for a read, and then there is nothing to
  // compare.
  if (!read) return;
  FramePixels whole;
  HalfTransparentPixels half;
  // A refusal by the whole reader comes as an exception. It is caught so that it counts as a
  // failure of this file and the loops over the others go on.
  try {
    half = ReadPicture(file, whole, alpha_threshold, UINT64_MAX);
  } catch (const FrameFormatError& error) {
    ADD_FAILURE() << "the rows read a file that the whole reader refuses: " << error.what();
    return;
  }
  EXPECT_EQ(rows.rows, whole.height);
  EXPECT_EQ(rows.picture.width, whole.width);
  EXPECT_EQ(rows.picture.height, whole.height);
  EXPECT_EQ(rows.picture.pixels, whole.pixels);
  EXPECT_EQ(rows.picture.entries, whole.entries);
  EXPECT_EQ(rows.picture.palette, whole.palette);
  EXPECT_EQ(by_rows.count, half.count);
  EXPECT_EQ(by_rows.x, half.x);
  EXPECT_EQ(by_rows.y, half.y);
}

TEST(PngRowsTest, RowsGiveWhatTheWholePictureGivesForEveryColourTypeAndDepth) {
  std::mt19937 random(11);
  for (const Form& form : EveryForm()) {
    for (int round = 0; round < 6; ++round) {
      const int width = 1 + static_cast<int>(random() % 19);
      const int height = 1 + static_cast<int>(random() % 7);
      // The palette has an entry for each index the depth can hold, so no index is out of range
      // and each file must be read by rows.
      const int palette_size = 1 << std::min(form.depth, 8);
      SCOPED_TRACE(::testing::Message()
                   << "colour type " << form.color_type << ", " << form.depth << " bits, tRNS "
                   << form.transparency << ", " << width << " x " << height);
      const Bytes png = RandomPng(random, form.color_type, form.depth, width, height,
                                  form.transparency, palette_size);
      // Each file is read with no threshold, at both ends of the range and in the middle, because
      // the threshold affects which pixels count as visible.
      for (const int threshold : {kNoAlphaThreshold, 1, 128, 255}) {
        ExpectSameAsWhole(png, threshold, true);
      }
    }
  }
}

TEST(PngRowsTest, WhatTheRowsReadOfDamagedFilesTheWholeReaderReadsAlike) {
  std::mt19937 random(5);
  int read_by_rows = 0;
  for (int round = 0; round < 400; ++round) {
    const std::vector<Form> forms = EveryForm();
    const Form& form = forms[random() % forms.size()];
    // A palette shorter than the indices reach, at times.
    const int palette_size =
        std::max(1, (1 << std::min(form.depth, 8)) - static_cast<int>(random() % 3));
    Bytes png = RandomPng(random, form.color_type, form.depth, 1 + static_cast<int>(random() % 9),
                          1 + static_cast<int>(random() % 5), form.transparency, palette_size);
    // None, one or two bytes are changed. The XOR value is 1 to 255, so each change really alters
    // its byte; some files stay undamaged, which keeps the count of files read above the lower
    // bound.
    const int changes = static_cast<int>(random() % 3);
    for (int k = 0; k < changes; ++k)
      png[random() % png.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    if (random() % 4 == 0) png.resize(random() % png.size());
    GatheredRows rows;
    HalfTransparentPixels half;
    // This read only counts the files accepted; ExpectSameAsWhole() reads the file again for the
    // comparison.
    if (ReadByRows(png, kNoAlphaThreshold, rows, half)) ++read_by_rows;
    ExpectSameAsWhole(png, kNoAlphaThreshold, false);
  }
  // Some files of each kind: read, and declined.
  EXPECT_GT(read_by_rows, 20);
  EXPECT_LT(read_by_rows, 400);
}

TEST(PngRowsTest, DeclinesWhatOnlyTheWholeReaderReadsOrRefuses) {
  std::mt19937 random(3);
  const Bytes png = RandomPng(random, 2, 8, 6, 4, false, 0);
  GatheredRows rows;
  HalfTransparentPixels half;
  // The unchanged file has to be read first, or the refusals below would prove nothing about the
  // changes.
  ASSERT_TRUE(ReadByRows(png, kNoAlphaThreshold, rows, half));
  Bytes interlaced = png;
  // The interlace byte is the last of IHDR's 13: 8 bytes of signature, 8 of length and type, then
  // offset 12, which is byte 28. The checksum over the 17 bytes of type and data is renewed at
  // bytes 29 to 32, so that interlacing is the only reason to decline.
  interlaced[8 + 8 + 12] = 1;
  const std::uint32_t crc = Crc32(std::span(interlaced).subspan(12, 17));
  for (int i = 0; i < 4; ++i) interlaced[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  Bytes bad_crc = png;
  bad_crc[bad_crc.size() - 1] ^= 1;  // IEND's
  // IEND takes the last 12 bytes. It is removed and put back after an extra IDAT chunk, so each
  // chunk is well formed and only the surplus image data is wrong.
  Bytes data_after_the_end(png.begin(), png.end() - 12);
  AppendChunk(data_after_the_end, "IDAT", {0});
  AppendChunk(data_after_the_end, "IEND", {});
  // The picture has 6 x 4 = 24 pixels, so a limit of 23 is one too few. Cutting 13 bytes removes
  // IEND and the last checksum byte of the chunk before it.
  const struct {
    const char* what;
    Bytes file;
    std::uint64_t max_pixels;
  } cases[] = {
      {"interlaced", interlaced, UINT64_MAX},
      {"a checksum that fails in the last chunk", bad_crc, UINT64_MAX},
      {"more pixels than allowed", png, 23},
      {"an empty file", {}, UINT64_MAX},
      {"cut short", Bytes(png.begin(), png.end() - 13), UINT64_MAX},
      {"image data after the stream's end", data_after_the_end, UINT64_MAX},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    GatheredRows declined;
    EXPECT_FALSE(ReadByRows(item.file, kNoAlphaThreshold, declined, half, item.max_pixels));
  }
}

}  // namespace
}  // namespace sprite2bmp
