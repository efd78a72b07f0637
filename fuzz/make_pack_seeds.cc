// Writes the seed corpus of the packing fuzz target into the given folder (fuzz/pack_corpus): one
// small frame file per form the reader takes, and a few it refuses.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "support/archive_builder.h"
#include "support/picture_files.h"

namespace {

using sprite2bmp::Color;
using sprite2bmp::kBackground;
using sprite2bmp::MakeColor;
using sprite2bmp::test_support::Bytes;
using sprite2bmp::test_support::EncodeBmp;
using sprite2bmp::test_support::EncodeIndexedBmp;
using sprite2bmp::test_support::EncodeIndexedPng;
using sprite2bmp::test_support::EncodePng;
using sprite2bmp::test_support::IndexedPicture;
using sprite2bmp::test_support::Picture;
using sprite2bmp::test_support::PngForm;

// Byte 0 of an input: the colour table (0 distinct colours, 1 few with magenta among them,
// 2 a colour cube, 3 all magenta) and bit 2 for --nearest.
void Save(const std::string& dir, const std::string& name, std::uint8_t options,
          const Bytes& frame) {
  Bytes input = {options};
  input.insert(input.end(), frame.begin(), frame.end());
  sprite2bmp::fuzz::SaveSeed(dir, name, input);
}

// 7 x 5 with holes; the colours of the distinct table's entries 0 to 34.
Picture Sample() {
  const auto colors = sprite2bmp::test_support::DistinctColors();
  Picture picture{7, 5, {}};
  for (std::size_t i = 0; i < 35; ++i)
    picture.pixels.push_back(i % 5 == 2 ? kBackground : colors[i]);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = sprite2bmp::fuzz::SeedFolder(argc, argv);
  if (dir.empty()) return 2;
  const Picture sample = Sample();
  Save(dir, "bmp24", 0, EncodeBmp(sample, 24, false));
  Save(dir, "bmp24_top_down", 0, EncodeBmp(sample, 24, true));
  Save(dir, "bmp32", 0, EncodeBmp(sample, 32, false));
  Save(dir, "bmp32_top_down_nearest", 6, EncodeBmp(sample, 32, true));
  Save(dir, "png_rgb", 0, EncodePng(sample, PngForm::kRgb));
  Save(dir, "png_rgba_nearest", 6, EncodePng(sample, PngForm::kRgba));
  Save(dir, "png_palette", 0, EncodePng(sample, PngForm::kPalette));
  Save(dir, "png_16_bits", 0, EncodePng(sample, PngForm::kRgb16));
  Picture grey{4, 2, {}};
  for (int i = 0; i < 8; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 32);
    grey.pixels.push_back(MakeColor(v, v, v));
  }
  Save(dir, "png_grey_cube_nearest", 6, EncodePng(grey, PngForm::kGray));
  Save(dir, "png_grey_alpha_few", 5, EncodePng(grey, PngForm::kGrayAlpha));
  Save(dir, "bmp24_all_magenta_table", 3, EncodeBmp(sample, 24, false));
  // A wide row: skips and literals longer than one item holds.
  Picture wide{255, 1, std::vector<Color>(255, kBackground)};
  for (int x = 130; x < 255; ++x) wide.pixels[static_cast<std::size_t>(x)] = MakeColor(0, 0, 255);
  Save(dir, "bmp24_wide_few", 1, EncodeBmp(wide, 24, false));
  // Indexed frames whose palette is the "few" table (1) as far as it goes, with its repeated and
  // magenta entries in use: they keep their entries.
  const Color few[] = {0x000000, 0xFFFFFF, kBackground, 0x0000FF, 0x00FF00, 0x808080};
  IndexedPicture indexed{9, 7, {}, {}};
  for (int i = 0; i < 63; ++i) indexed.entries.push_back(static_cast<std::uint8_t>(i * 5 % 16));
  for (int i = 0; i < 16; ++i) indexed.palette.push_back(few[i % 6]);
  Save(dir, "bmp4_indexed_few", 1, EncodeIndexedBmp(indexed, 4, false));
  Save(dir, "bmp8_indexed_few_top_down", 1, EncodeIndexedBmp(indexed, 8, true));
  Save(dir, "png4_indexed_few_interlaced", 1, EncodeIndexedPng(indexed, 4, true, Bytes{255, 0}));
  Save(dir, "png8_indexed_few", 1, EncodeIndexedPng(indexed, 8, false));
  for (std::uint8_t& entry : indexed.entries) entry %= 2;
  indexed.palette.resize(2);
  Save(dir, "bmp1_indexed_few", 1, EncodeIndexedBmp(indexed, 1, false));
  Save(dir, "png1_indexed_few_interlaced", 1, EncodeIndexedPng(indexed, 1, true));
  Save(dir, "png2_indexed_distinct_table", 0, EncodeIndexedPng(indexed, 2, false));
  Save(dir, "empty_file", 0, {});
  Save(dir, "not_a_picture", 0, {'G', 'I', 'F', '8', '9', 'a'});
  return 0;
}
