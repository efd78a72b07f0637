// Writes the named seeds of the frame reader's fuzz target into the given folder
// (fuzz/frame_corpus): a small file of every BMP form the reader takes, PNG files of the common
// forms, and BMP files it refuses for what they hold.
#include <string>

#include "fuzz_support.h"
#include "support/picture_files.h"

namespace {

using sprite2bmp::Color;
using sprite2bmp::kBackground;
using sprite2bmp::MakeColor;
using sprite2bmp::test_support::AssembleBmp;
using sprite2bmp::test_support::BmpRows;
using sprite2bmp::test_support::IndexedPicture;
using sprite2bmp::test_support::Picture;
using sprite2bmp::test_support::PngForm;
using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint32_t>;

// The third value, 255 - i, is different for each i up to 255, so no two entries share a colour.
// The first, i * 16, wraps at the cast from i = 16 on, which does no harm for that reason.
std::vector<Color> Colors(int count) {
  std::vector<Color> colors;
  for (int i = 0; i < count; ++i) {
    colors.push_back(MakeColor(static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i * 5),
                               static_cast<std::uint8_t>(255 - i)));
  }
  return colors;
}

}  // namespace

// A few small samples are each written in several file forms, so that neighbouring seeds differ in
// header, depth or row order and less in what they show.
int main(int argc, char** argv) {
  namespace support = sprite2bmp::test_support;
  const std::string dir = sprite2bmp::fuzz::SeedFolder(argc, argv);
  // An empty name would make SaveSeed() write to "/" plus the seed's name, so nothing is saved
  // without a folder.
  if (dir.empty()) return 2;
  // The target takes its whole input as the file, so the bytes are saved as they are, with no
  // option byte in front. A name used twice would overwrite the earlier seed.
  const auto save = [&](const std::string& name, const Bytes& file) {
    sprite2bmp::fuzz::SaveSeed(dir, name, file);
  };

  // 7 x 5 of 16 entries, entry 3 magenta; runs, a few lone pixels and skipped stretches.
  IndexedPicture indexed{7, 5, {}, Colors(16)};
  // Colors() never yields the background itself, so the holes have to be put in by hand.
  indexed.palette[3] = kBackground;
  // The entries begin 3 3 3 0 1 1 1, then 1 2 3 3 3 3 3: runs beside single pixels. i / 4 is at
  // most 8 here, so each entry also fits in the 4 bits of the smaller depth.
  for (int i = 0; i < 35; ++i) {
    indexed.entries.push_back(static_cast<std::uint8_t>(i % 9 < 3 ? 3 : i / 4 % 16));
  }
  save("bmp_rle8", support::EncodeRunLengthBmp(indexed, 8, 1, 3));
  save("bmp_rle8_skips", support::EncodeRunLengthBmp(indexed, 8, 4, 3));
  // Seven pixels at two to a byte leave half a byte over in each row.
  save("bmp_rle4_odd_width", support::EncodeRunLengthBmp(indexed, 4, 2, 3));
  save("bmp_rle4_skips", support::EncodeRunLengthBmp(indexed, 4, 7, 3));
  // One bit a pixel allows entries 0 and 1 only, hence a picture and a palette of its own.
  save("bmp1", support::EncodeIndexedBmp({3, 2, {0, 1, 1, 1, 0, 1}, Colors(2)}, 1, false));
  save("bmp4_top_down", support::EncodeIndexedBmp(indexed, 4, true));
  save("bmp8", support::EncodeIndexedBmp(indexed, 8, false));

  // The same words are read under three layouts. 0x801F is pure blue with a spare top bit as
  // 5-5-5, has red 16 of 31 as 5-6-5, and alpha 8 of 15 as 4-4-4-4.
  const Values words = {0x7FFF, 0x0C63, 0x801F, 0x7C00, 0x03E0, 0x0000};
  save("bmp16_555",
       AssembleBmp({.width = 3, .height = 2, .bits = 16, .pixels = BmpRows(3, words, 16, false)}));
  // A negative height is how BMP marks the top row as stored first. The last argument of BmpRows()
  // has to agree with its sign, or the rows would come out upside down.
  save("bmp16_565_top_down", AssembleBmp({.width = 3,
                                          .height = -2,
                                          .bits = 16,
                                          .compression = 3,
                                          .masks = {0xF800, 0x07E0, 0x001F},
                                          .pixels = BmpRows(3, words, 16, true)}));
  // The 52-byte header has the three masks as fields of its own, where the 40-byte one has them
  // follow it.
  save("bmp16_565_v2", AssembleBmp({.header_size = 52,
                                    .width = 3,
                                    .height = 2,
                                    .bits = 16,
                                    .compression = 3,
                                    .masks = {0xF800, 0x07E0, 0x001F},
                                    .pixels = BmpRows(3, words, 16, false)}));
  // Compression 6 brings a fourth mask, for alpha, here the top four bits.
  save("bmp16_4444_alpha", AssembleBmp({.width = 3,
                                        .height = 2,
                                        .bits = 16,
                                        .compression = 6,
                                        .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                                        .pixels = BmpRows(3, words, 16, false)}));
  // Under the 10-bit masks below, the top two bits are alpha: 3, 3, 0, 1, 2, 0, so each possible
  // value occurs. 0xE0000403 splits into alpha 3, red 512, green 1 and blue 3.
  const Values quads = {0xFFFF'FFFF, 0xE000'0403, 0x000F'FC00, 0x4020'1008, 0x8000'0001, 0};
  save("bmp32_10_bits_v3",
       AssembleBmp({.header_size = 56,
                    .width = 3,
                    .height = 2,
                    .bits = 32,
                    .compression = 3,
                    .masks = {0x3FF0'0000, 0x000F'FC00, 0x0000'03FF, 0xC000'0000},
                    .pixels = BmpRows(3, quads, 32, false)}));
  // Red is in the lowest byte here and blue in the third, the reverse of the usual order, so a
  // reader that ignores the masks would swap them.
  save("bmp32_alpha_fields", AssembleBmp({.width = 3,
                                          .height = 2,
                                          .bits = 32,
                                          .compression = 6,
                                          .masks = {0xFF, 0xFF00, 0xFF'0000, 0xFF00'0000},
                                          .pixels = BmpRows(3, quads, 32, false)}));
  save("bmp32_v4", AssembleBmp({.header_size = 108,
                                .width = 3,
                                .height = 2,
                                .bits = 32,
                                .pixels = BmpRows(3, quads, 32, false)}));
  save("bmp32_v5_fields", AssembleBmp({.header_size = 124,
                                       .width = 3,
                                       .height = 2,
                                       .bits = 32,
                                       .compression = 3,
                                       .masks = {0xFF'0000, 0xFF00, 0xFF, 0xFF00'0000},
                                       .pixels = BmpRows(3, quads, 32, false)}));
  // The palette has four colours although 8 bits could name 256; entry 3, the last one, is in use.
  save("bmp8_v5_top_down", AssembleBmp({.header_size = 124,
                                        .width = 3,
                                        .height = -2,
                                        .bits = 8,
                                        .palette = Colors(4),
                                        .pixels = BmpRows(3, Values{0, 1, 2, 3, 2, 1}, 8, true)}));
  // The 12-byte header is the oldest form, with 16-bit sides and palette entries of three bytes.
  // At 24 bits the values are colours themselves, the middle one magenta, and there is no palette.
  for (const int bits : {1, 4, 8, 24}) {
    const Values values = bits == 24 ? Values{0x11'2233, 0xFF'00FF, 0x00'8040} : Values{1, 0, 1};
    save("bmp_core" + std::to_string(bits),
         AssembleBmp({.header_size = 12,
                      .width = 3,
                      .height = 1,
                      .bits = bits,
                      .palette = bits == 24 ? std::vector<Color>{} : Colors(2),
                      .pixels = BmpRows(3, values, bits, false)}));
  }

  // 5 x 3 of colours with holes.
  Picture colors{5, 3, {}};
  // Pixels 1, 5, 9 and 13 are holes. v ends at 14 * 17 = 238, so 255 - v stays above 0 and no
  // other pixel turns magenta by chance.
  for (int i = 0; i < 15; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    colors.pixels.push_back(i % 4 == 1 ? kBackground : MakeColor(v, 255 - v, v ^ 0x3C));
  }
  // One alpha per pixel, 15 in all. Pixels 3, 4 and 10 are half-transparent (128, 1, 7), 6 and 7
  // are coloured but fully transparent, and holes 5 and 9 are opaque magenta.
  const Bytes alphas = {255, 0, 255, 128, 1, 255, 0, 0, 255, 255, 7, 255, 255, 0, 255};
  save("bmp24", support::EncodeBmp(colors, 24, false));
  save("bmp24_top_down", support::EncodeBmp(colors, 24, true));
  save("bmp32_alpha", support::EncodeBmp(colors, 32, false, false, alphas));
  save("bmp32_fields_no_alpha", support::EncodeBmp(colors, 32, true, true));
  save("png_rgb", support::EncodePng(colors, PngForm::kRgb));
  save("png_rgba_half", support::EncodePng(colors, PngForm::kRgba, alphas));
  save("png_palette", support::EncodePng(colors, PngForm::kPalette));
  save("png4_indexed_interlaced", support::EncodeIndexedPng(indexed, 4, true, Bytes{255, 0}));
  // The forms the row reader reads as well as the whole reader: grey, grey and alpha, 16 bits,
  // low depths in rows.
  save("png_gray", support::EncodePng(colors, PngForm::kGray));
  save("png_gray_alpha", support::EncodePng(colors, PngForm::kGrayAlpha, alphas));
  save("png_rgb16", support::EncodePng(colors, PngForm::kRgb16));
  // Differs from png4_indexed_interlaced in the interlacing alone, which stores the pixels in
  // several passes instead of whole rows.
  save("png4_indexed", support::EncodeIndexedPng(indexed, 4, false, Bytes{255, 0}));
  // The target accepts a frame without pixels for an empty file and for no other.
  save("empty", {});

  // In a BMP header, compression 4 announces a JPEG file in place of pixels and 5 a PNG file, both
  // with a bit count of 0. The target demands a reason with each refusal.
  save("bmp_jpeg_inside", AssembleBmp({.width = 1,
                                       .height = 1,
                                       .bits = 0,
                                       .compression = 4,
                                       .pixels = {0xFF, 0xD8, 0xFF, 0xD9}}));
  save(
      "bmp_png_inside",
      AssembleBmp(
          {.width = 1, .height = 1, .bits = 0, .compression = 5, .pixels = {0x89, 'P', 'N', 'G'}}));
  return 0;
}
