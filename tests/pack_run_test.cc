#include "pack/pack_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "archive/archive_encoder.h"
#include "convert/convert_run.h"
#include "engine/output_name.h"
#include "io/io_error.h"
#include "support/archive_builder.h"
#include "support/caught_error.h"
#include "support/entry_pixels.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/png_reader.h"
#include "support/random_archive.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;
using test_support::EncodeBmp;
using test_support::EncodePng;
using test_support::EntryPixels;
using test_support::Picture;
using test_support::PngForm;

const ConversionInputs kConversion = {"a.dat"_fn, "lo.pal"_fn, "hi.pal"_fn};

PackInputs Packing() {
  PackInputs inputs;
  inputs.archive = "a.dat"_fn;
  inputs.first_palette = "lo.pal"_fn;
  inputs.second_palette = "hi.pal"_fn;
  return inputs;
}

// The converter's outputs for a.dat, in image order, taken out of the file system.
std::vector<Bytes> TakeOutputs(MemoryFileSystem& fs, std::size_t count) {
  std::vector<Bytes> outputs;
  for (std::size_t n = 0; n < count; ++n) {
    const FileName name = OutputName("a.dat"_fn, n);
    const Bytes* file = fs.Contents(name);
    if (file == nullptr) {
      ADD_FAILURE() << "no output for image " << n;
      return outputs;
    }
    outputs.push_back(*file);
    fs.Remove(name);
  }
  return outputs;
}

std::size_t ImageCount(const Bytes& archive) {
  return archive.size() < 2 ? 0 : std::size_t{archive[0]} << 8 | archive[1];
}

// Rewrites frame `n` (a BMP file as the converter wrote it) in another form a user's editor may
// save: a PNG of some colour type, or a BMP of 32 bits or with its rows top-down.
void Resave(MemoryFileSystem& fs, std::size_t n, const Bytes& bmp, std::mt19937& random) {
  Picture picture;
  std::string error;
  if (bmp.empty() || !test_support::ReadBmp(bmp, picture, error)) return;
  const FileName name = OutputName("a.dat"_fn, n);
  switch (random() % 4) {
    case 0:
      return;
    case 1:
      fs.AddFile(name, EncodeBmp(picture, random() % 2 ? 32 : 24, random() % 2 == 0));
      return;
    default: {
      std::vector<Color> colors(picture.pixels);
      std::sort(colors.begin(), colors.end());
      const bool few = std::unique(colors.begin(), colors.end()) - colors.begin() <= 255;
      const PngForm forms[] = {PngForm::kRgb, PngForm::kRgba, PngForm::kRgb16,
                               few ? PngForm::kPalette : PngForm::kRgba};
      fs.Remove(name);
      FileName png = name;
      png.replace(png.size() - 3, 3, "png"_fn);
      fs.AddFile(png, EncodePng(picture, forms[random() % 4]));
    }
  }
}

// For any archive: convert it, pack the frames (saved in whatever form), convert the new archive:
// the frames are the same, byte for byte. Packing the same frames again gives the same archive.
TEST(PackRunTest, ConvertPackConvertGivesTheSameFramesForAnyArchive) {
  std::mt19937 random(1213);
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    const test_support::RandomArchive original = test_support::MakeRandomArchive(seed);
    const std::size_t count = ImageCount(original.archive);
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, original.archive);
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
    ConvertArchive(kConversion, fs);
    const std::vector<Bytes> frames = TakeOutputs(fs, count);
    ASSERT_EQ(frames.size(), count);
    for (std::size_t n = 0; n < count; ++n) {
      fs.AddFile(OutputName("a.dat"_fn, n), frames[n]);
      Resave(fs, n, frames[n], random);
    }

    PackInputs threads = Packing();
    threads.processors = 1 + seed % 4;
    const PackSummary summary = PackArchive(threads, fs);
    EXPECT_EQ(summary.frames, count);
    const Bytes packed = *fs.Contents("a.dat"_fn);
    ConvertArchive(kConversion, fs);
    for (std::size_t n = 0; n < count; ++n) {
      SCOPED_TRACE("image " + std::to_string(n));
      ASSERT_NE(fs.Contents(OutputName("a.dat"_fn, n)), nullptr);
      ASSERT_EQ(*fs.Contents(OutputName("a.dat"_fn, n)), frames[n]);
    }

    // Frames that are all BMP now, and the PNG files of the first round still there: BMP wins.
    // This time most of the data waits in a scratch file, and the archive is the same.
    threads.processors = 1 + (seed + 1) % 4;
    threads.held_data = seed % 97;
    PackArchive(threads, fs);
    EXPECT_EQ(*fs.Contents("a.dat"_fn), packed) << "packing the same frames twice differs";
    for (const FileName& name : fs.Names()) {
      EXPECT_EQ(NameForReport(name).find("scratch"), std::string::npos) << "left behind";
    }
  }
}

// With chosen frames, for any archive and choice: the chosen frames come from their files and
// every other one is the archive's own; the files of other numbers are not even opened.
TEST(PackRunTest, ChosenFramesFromFilesTheOthersFromTheArchive) {
  std::mt19937 random(2024);
  for (std::uint32_t seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    const test_support::RandomArchive original = test_support::MakeRandomArchive(seed);
    const std::size_t count = ImageCount(original.archive);
    if (count == 0) continue;
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, original.archive);
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
    ConvertArchive(kConversion, fs);
    const std::vector<Bytes> frames = TakeOutputs(fs, count);
    ASSERT_EQ(frames.size(), count);

    // Each chosen frame becomes the one after it, of the same size; the others' files are not
    // frames at all.
    PackInputs inputs = Packing();
    inputs.input_folder = "in/"_fn;
    OutputNames in("a.dat"_fn, "in/"_fn, ".bmp");
    for (std::size_t n = 0; n < count; ++n) {
      if (random() % 3 == 0) inputs.chosen_frames.push_back(n);
    }
    if (inputs.chosen_frames.empty()) inputs.chosen_frames.push_back(random() % count);
    for (std::size_t n = 0; n < count; ++n) {
      const bool chosen =
          std::binary_search(inputs.chosen_frames.begin(), inputs.chosen_frames.end(), n);
      fs.AddFile(in.For(n), chosen ? frames[(n + 1) % count] : Bytes{'G', 'I', 'F', '8'});
    }
    fs.AddFile(in.For(count), frames[0]);  // past the archive's count: not a frame of it
    inputs.processors = 1 + seed % 3;
    inputs.held_data = seed % 2 == 0 ? PackInputs().held_data : seed % 50;
    EXPECT_EQ(PackArchive(inputs, fs).frames, count);
    for (std::size_t n = 0; n <= count; ++n) {
      const bool chosen =
          std::binary_search(inputs.chosen_frames.begin(), inputs.chosen_frames.end(), n);
      const std::string open = "open " + NameForReport(in.For(n));
      EXPECT_EQ(std::find(fs.Log().begin(), fs.Log().end(), open) != fs.Log().end(), chosen)
          << open;
    }

    ConvertArchive(kConversion, fs);
    for (std::size_t n = 0; n < count; ++n) {
      SCOPED_TRACE("image " + std::to_string(n));
      const bool chosen =
          std::binary_search(inputs.chosen_frames.begin(), inputs.chosen_frames.end(), n);
      ASSERT_NE(fs.Contents(OutputName("a.dat"_fn, n)), nullptr);
      EXPECT_EQ(*fs.Contents(OutputName("a.dat"_fn, n)), frames[chosen ? (n + 1) % count : n]);
    }
  }
}

// The colour table whose entry i is (i, 0x40, 0): converted with it, a frame shows the entry
// that every pixel was drawn with, and magenta where none.
ColorTable ProbeColors() {
  ColorTable colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = MakeColor(static_cast<std::uint8_t>(i), 0x40, 0);
  }
  return colors;
}

// Per image of a.dat, the entry each pixel was drawn with (kUncovered where none).
std::vector<EntryPixels> DrawnEntries(MemoryFileSystem& fs, std::size_t count) {
  MemoryFileSystem probe;
  probe.AddFile("a.dat"_fn, *fs.Contents("a.dat"_fn));
  probe.AddFile("lo.pal"_fn, test_support::BuildPalette(ProbeColors()));
  probe.AddFile("hi.pal"_fn, test_support::BuildPalette(ProbeColors()));
  ConvertArchive(kConversion, probe);
  std::vector<EntryPixels> frames;
  for (const Bytes& bmp : TakeOutputs(probe, count)) {
    EntryPixels& frame = frames.emplace_back();
    Picture picture;
    std::string error;
    if (bmp.empty()) continue;
    EXPECT_TRUE(test_support::ReadBmp(bmp, picture, error)) << error;
    frame.width = picture.width;
    frame.height = picture.height;
    for (const Color color : picture.pixels) {
      frame.pixels.push_back(color == kBackground ? EntryPixels::kUncovered : RedOf(color));
    }
  }
  return frames;
}

// Writes `frame` as frame n, an indexed BMP or PNG whose palette is `colors` as far as it goes;
// uncovered pixels take a magenta entry, or in a PNG, an unused entry made transparent.
void WriteIndexed(MemoryFileSystem& fs, std::size_t n, const EntryPixels& frame,
                  const ColorTable& colors, std::mt19937& random) {
  FileName bmp_name = OutputName("a.dat"_fn, n);
  FileName png_name = bmp_name;
  png_name.replace(png_name.size() - 3, 3, "png"_fn);
  if (frame.pixels.empty()) {
    fs.AddFile(bmp_name, {});
    return;
  }
  std::array<bool, 256> used{};
  bool uncovered = false;
  for (const std::uint16_t pixel : frame.pixels) {
    if (pixel == EntryPixels::kUncovered)
      uncovered = true;
    else
      used[pixel] = true;
  }
  const auto magenta = std::find(colors.begin(), colors.end(), kBackground) - colors.begin();
  const auto unused = std::find(used.begin(), used.end(), false) - used.begin();
  const bool bmp = random() % 2 == 0 && (!uncovered || magenta < 256);
  const std::size_t clear = magenta < 256 ? magenta : unused;
  ASSERT_LT(clear, 256u) << "no entry left for the uncovered pixels";
  test_support::IndexedPicture picture{frame.width, frame.height, {}, {}};
  std::size_t highest = uncovered ? clear : 0;
  for (const std::uint16_t pixel : frame.pixels) {
    const auto entry = static_cast<std::uint8_t>(pixel == EntryPixels::kUncovered ? clear : pixel);
    picture.entries.push_back(entry);
    highest = std::max<std::size_t>(highest, entry);
  }
  // The fewest bits that hold every entry, or now and then more.
  const std::vector<int> depths = bmp ? std::vector<int>{1, 4, 8} : std::vector<int>{1, 2, 4, 8};
  std::size_t d = 0;
  while ((std::size_t{1} << depths[d]) <= highest) ++d;
  if (random() % 3 == 0) d = depths.size() - 1;
  const std::size_t most = std::size_t{1} << depths[d];
  // A palette that ends anywhere past the highest entry used.
  const std::size_t length = highest + 1 + random() % (most - highest);
  picture.palette.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(length));
  if (bmp) {
    fs.AddFile(bmp_name, test_support::EncodeIndexedBmp(picture, depths[d], random() % 2 == 0));
    return;
  }
  Bytes alphas;
  if (magenta >= 256 && uncovered) {
    alphas.assign(clear + 1, 255);
    alphas[clear] = 0;
  }
  fs.AddFile(png_name,
             test_support::EncodeIndexedPng(picture, depths[d], random() % 2 == 0, alphas));
}

// For any archive, tables with repeated and magenta entries among them: frames written as
// indexed pictures whose palette is the table pack into an archive that draws every pixel with
// the very entry it had (a magenta entry, as drawn, comes back uncovered), and packing the frames
// of that archive again gives the same bytes.
TEST(PackRunTest, EntryPixelssWithTheTableAsPaletteKeepEveryEntry) {
  std::mt19937 random(2207);
  for (std::uint32_t seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    const test_support::RandomArchive original = test_support::MakeRandomArchive(seed);
    const std::size_t count = ImageCount(original.archive);
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, original.archive);
    std::vector<EntryPixels> drawn = DrawnEntries(fs, count);
    ASSERT_EQ(drawn.size(), count);
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
    for (std::size_t n = 0; n < count; ++n) {
      for (std::uint16_t& pixel : drawn[n].pixels) {
        if (pixel != EntryPixels::kUncovered && original.colors[pixel] == kBackground) {
          pixel = EntryPixels::kUncovered;
        }
      }
      WriteIndexed(fs, n, drawn[n], original.colors, random);
    }
    PackInputs inputs = Packing();
    inputs.processors = 1 + seed % 3;
    EXPECT_EQ(PackArchive(inputs, fs).frames, count);
    const Bytes packed = *fs.Contents("a.dat"_fn);
    const std::vector<EntryPixels> repacked = DrawnEntries(fs, count);
    ASSERT_EQ(repacked.size(), count);
    for (std::size_t n = 0; n < count; ++n) {
      SCOPED_TRACE("image " + std::to_string(n));
      EXPECT_EQ(repacked[n].pixels, drawn[n].pixels);
    }

    // The frames of the archive bmp2sprite wrote, written again, pack to its very bytes.
    for (std::size_t n = 0; n < count; ++n) {
      fs.Remove(OutputName("a.dat"_fn, n));
      FileName png = OutputName("a.dat"_fn, n);
      png.replace(png.size() - 3, 3, "png"_fn);
      fs.Remove(png);
      WriteIndexed(fs, n, repacked[n], original.colors, random);
    }
    PackArchive(inputs, fs);
    EXPECT_EQ(*fs.Contents("a.dat"_fn), packed);
  }
}

// For any archive whose table has a magenta entry: the converter's indexed PNG files, and its
// indexed sheet, pack to an archive that draws every covered pixel with the very entry the first
// archive drew, also where two entries share a colour (a drawn magenta entry comes back
// uncovered). The indexed files of an archive that bmp2sprite wrote pack to its very bytes.
TEST(PackRunTest, TheConvertersIndexedPicturesPackBackEntryForEntry) {
  for (std::uint32_t seed = 0; seed < 120; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    const test_support::RandomArchive original = test_support::MakeRandomArchive(seed);
    const std::size_t count = ImageCount(original.archive);
    // A frame with a side of 0 has no PNG file.
    if (count == 0 || original.archive[2] == 0 || original.archive[3] == 0) continue;
    ColorTable colors = original.colors;
    if (std::find(colors.begin(), colors.end(), kBackground) == colors.end()) {
      colors[seed * 37 % colors.size()] = kBackground;
    }
    MemoryFileSystem probe;
    probe.AddFile("a.dat"_fn, original.archive);
    std::vector<EntryPixels> expected = DrawnEntries(probe, count);
    ASSERT_EQ(expected.size(), count);
    for (EntryPixels& frame : expected) {
      for (std::uint16_t& pixel : frame.pixels) {
        if (pixel != EntryPixels::kUncovered && colors[pixel] == kBackground) {
          pixel = EntryPixels::kUncovered;
        }
      }
    }

    for (const bool sheet : {false, true}) {
      SCOPED_TRACE(sheet ? "indexed sheet" : "indexed PNG files");
      MemoryFileSystem fs;
      fs.AddFile("a.dat"_fn, original.archive);
      fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
      fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
      ConversionOptions options;
      options.format = ImageFormat::kPng;
      options.indexed = true;
      options.sheet = sheet;
      options.output_folder = "first/"_fn;
      ASSERT_TRUE(ConvertArchive(kConversion, fs, options));
      PackInputs inputs = Packing();
      inputs.processors = 1 + seed % 3;
      if (sheet) {
        inputs.sheet = "first/a.json"_fn;
      } else {
        inputs.input_folder = "first/"_fn;
      }
      EXPECT_EQ(PackArchive(inputs, fs).frames, count);
      const Bytes packed = *fs.Contents("a.dat"_fn);
      const std::vector<EntryPixels> repacked = DrawnEntries(fs, count);
      ASSERT_EQ(repacked.size(), count);
      for (std::size_t n = 0; n < count; ++n) {
        EXPECT_EQ(repacked[n].pixels, expected[n].pixels) << "image " << n;
      }

      options.output_folder = "again/"_fn;
      ASSERT_TRUE(ConvertArchive(kConversion, fs, options));
      if (sheet) {
        inputs.sheet = "again/a.json"_fn;
      } else {
        inputs.input_folder = "again/"_fn;
      }
      PackArchive(inputs, fs);
      EXPECT_EQ(*fs.Contents("a.dat"_fn), packed) << "the repacked archive's frames differ";
    }
  }
}

// The archive that bmp2sprite packs from the frames of any archive: written as a sprite sheet, on
// one page or on several, it packs from the sheet to the very same bytes; and an RGBA sheet
// edited in place packs its edit.
TEST(PackRunTest, SheetsPackBackToTheArchiveTheyCameFrom) {
  std::size_t three_pages = 0;  // archives whose sheet took three pages or more
  // Generated archives, then one of four full frames: four pages of one frame each.
  for (std::uint32_t seed = 0; seed <= 60; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    std::vector<test_support::ArchiveImage> full;
    for (std::uint8_t k = 1; k <= 4; ++k) full.emplace_back(0, 0, 8, 8, Bytes(64, k));
    const test_support::RandomArchive original =
        seed < 60 ? test_support::MakeRandomArchive(seed)
                  : test_support::RandomArchive{test_support::BuildArchive(8, 8, full),
                                                test_support::DistinctColors()};
    const std::size_t count = ImageCount(original.archive);
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, original.archive);
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
    ConvertArchive(kConversion, fs);
    if (count == 0) continue;
    PackArchive(Packing(), fs);
    const Bytes packed = *fs.Contents("a.dat"_fn);

    // One sheet, and pages as large as the frame, which most archives need several of: read
    // from the second page where there is one.
    const int frame_side = std::max({1, int{original.archive[2]}, int{original.archive[3]}});
    for (const int max_size : {0, frame_side}) {
      SCOPED_TRACE("max_size " + std::to_string(max_size));
      MemoryFileSystem sheet;
      sheet.AddFile("a.dat"_fn, packed);
      sheet.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
      sheet.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
      ConversionOptions options;
      options.format = ImageFormat::kPng;
      options.sheet = true;
      options.max_size = max_size;
      // Names longer than a string holds in place, as most paths are.
      const FileName folder = "sheets-of-the-archive/"_fn;
      options.output_folder = folder;
      ASSERT_TRUE(ConvertArchive(kConversion, sheet, options));
      PackInputs inputs = Packing();
      inputs.sheet = folder + (max_size == 0                                       ? "a.json"_fn
                               : sheet.Contents(folder + "a-1.json"_fn) != nullptr ? "a-1.json"_fn
                                                                                   : "a-0.json"_fn);
      inputs.processors = 1 + seed % 3;
      three_pages += sheet.Contents(folder + "a-2.json"_fn) != nullptr;
      EXPECT_EQ(PackArchive(inputs, sheet).frames, count);
      EXPECT_EQ(*sheet.Contents("a.dat"_fn), packed);
    }
  }
  EXPECT_GT(three_pages, 0u);
}

// A small valid setup: palettes of DistinctColors(), frames a_0.bmp and a_1.bmp of 4 x 3.
MemoryFileSystem TwoFrames() {
  MemoryFileSystem fs;
  const ColorTable colors = test_support::DistinctColors();
  fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
  const Picture first{4, 3, std::vector<Color>(12, colors[200])};
  Picture second{4, 3, std::vector<Color>(12, kBackground)};
  second.pixels[5] = colors[7];
  fs.AddFile("a_0.bmp"_fn, EncodeBmp(first, 24, false));
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(second, 24, false));
  fs.AddFile("a.dat"_fn, {'o', 'l', 'd'});
  return fs;
}

TEST(PackRunTest, OpensPalettesThenFramesThenWritesBesideAndRenames) {
  MemoryFileSystem fs = TwoFrames();
  PackArchive(Packing(), fs);
  // The archive is read for its count of frames; beside each BMP file the PNG of its number is
  // looked for; the folder's listing tells which numbers there are.
  const std::vector<std::string> log = {
      "open lo.pal",       "close lo.pal",     "open hi.pal",
      "close hi.pal",      "open a.dat",       "close a.dat",
      "open a_0.bmp",      "open a_0.png",     "close a_0.bmp",
      "open a_1.bmp",      "open a_1.png",     "close a_1.bmp",
      "create a.dat.tmp0", "close a.dat.tmp0", "rename a.dat.tmp0 a.dat"};
  EXPECT_EQ(fs.Log(), log);
  const Bytes& archive = *fs.Contents("a.dat"_fn);
  ASSERT_GE(archive.size(), 4u);
  EXPECT_EQ(Bytes(archive.begin(), archive.begin() + 4), (Bytes{0, 2, 4, 3}));
}

TEST(PackRunTest, FramesFromAFolderOrAListAndPngWhereNoBmpIs) {
  const ColorTable colors = test_support::DistinctColors();
  auto frame = [&](std::size_t index) {
    return EncodePng(Picture{2, 1, {colors[index], kBackground}}, PngForm::kRgba);
  };
  // Image n of the archive each run writes has colour index `want[n]` at (0, 0).
  auto first_pixels = [&](MemoryFileSystem& fs) {
    ConvertArchive(kConversion, fs);
    std::vector<std::size_t> indices;
    for (std::size_t n = 0; fs.Contents(OutputName("a.dat"_fn, n)) != nullptr; ++n) {
      Picture picture;
      std::string error;
      EXPECT_TRUE(test_support::ReadBmp(*fs.Contents(OutputName("a.dat"_fn, n)), picture, error));
      indices.push_back(static_cast<std::size_t>(
          std::find(colors.begin(), colors.end(), picture.At(0, 0)) - colors.begin()));
      fs.Remove(OutputName("a.dat"_fn, n));
    }
    return indices;
  };

  MemoryFileSystem fs = TwoFrames();
  fs.Remove("a_0.bmp"_fn);
  fs.Remove("a_1.bmp"_fn);
  fs.AddFile("in/a_0.png"_fn, frame(1));
  fs.AddFile("in/a_1.bmp"_fn, frame(2));  // a PNG under a BMP name is read as a PNG
  fs.AddFile("in/a_1.png"_fn, frame(2));  // the same pixels as the BMP of that number
  fs.AddFile("in/a_2.png"_fn, frame(4));
  fs.AddFile("in/a_012.png"_fn, frame(6));  // not a name sprite2bmp writes: no frame
  fs.AddFile("in/b_3.png"_fn, frame(6));    // another archive's
  PackInputs inputs = Packing();
  inputs.input_folder = "in/"_fn;  // a separator of its own: "/" in memory on every system
  PackArchive(inputs, fs);
  EXPECT_EQ(first_pixels(fs), (std::vector<std::size_t>{1, 2, 4}));

  // However far past a gap a frame lies, it is seen: refused, or with --drop-missing taken next.
  fs.AddFile("in/a_12.png"_fn, frame(5));
  EXPECT_THROW(PackArchive(inputs, fs), PackError);
  inputs.missing = MissingFrames::kDrop;
  EXPECT_TRUE(PackArchive(inputs, fs).missing.empty());  // no frame of the archive was left out
  EXPECT_EQ(first_pixels(fs), (std::vector<std::size_t>{1, 2, 4, 5}));
  // A file system that cannot list its folders is searched a few numbers past each frame.
  inputs.missing = MissingFrames::kRefuse;
  fs.RefuseListing();
  fs.Remove("in/a_12.png"_fn);
  fs.AddFile("in/a_11.png"_fn, frame(5));
  EXPECT_THROW(PackArchive(inputs, fs), PackError);
  fs.Remove("in/a_11.png"_fn);
  fs.AddFile("in/a_3.png"_fn, frame(5));
  PackArchive(inputs, fs);
  EXPECT_EQ(first_pixels(fs), (std::vector<std::size_t>{1, 2, 4, 5}));

  inputs = Packing();
  inputs.frames = {"in/a_4.png"_fn, "in/a_0.png"_fn, "in/a_4.png"_fn, "in/a_2.png"_fn};
  fs.AddFile("in/a_4.png"_fn, frame(5));
  EXPECT_THROW(PackArchive(inputs, fs), PackError);  // numbered otherwise than given
  inputs.by_position = true;
  PackArchive(inputs, fs);
  EXPECT_EQ(first_pixels(fs), (std::vector<std::size_t>{5, 1, 5, 4}));
}

TEST(PackRunTest, NearestTakesTheClosestEntryAndCountsThePixels) {
  MemoryFileSystem fs = TwoFrames();
  const ColorTable colors = test_support::DistinctColors();
  const Color off_by_one = colors[9] ^ 0x000001;  // red one step from entry 9
  const Picture frame{3, 1, {off_by_one, colors[9], off_by_one}};
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(frame, 24, false));
  fs.Remove("a_0.bmp"_fn);
  PackInputs inputs = Packing();
  inputs.frames = {"a_1.bmp"_fn};
  inputs.by_position = true;
  EXPECT_THROW(PackArchive(inputs, fs), PackError);
  inputs.nearest = true;
  const PackSummary summary = PackArchive(inputs, fs);
  EXPECT_EQ(summary.changed_pixels, 2u);
  ASSERT_EQ(summary.nearest_changes.size(), 1u);
  const NearestChange& change = summary.nearest_changes[0];
  EXPECT_EQ(change.frame, "a_1.bmp");
  EXPECT_EQ(change.changed, 2u);
  EXPECT_EQ(change.covered, 3u);
  EXPECT_EQ(change.largest_distance, 1);
  EXPECT_TRUE(change.Large());  // two of three pixels
  fs.Remove("a_1.bmp"_fn);
  ConvertArchive(kConversion, fs);
  Picture picture;
  std::string error;
  ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("a_0.bmp"_fn), picture, error));
  EXPECT_EQ(picture.pixels, std::vector<Color>(3, colors[9]));
}

// With a threshold, half-transparent pixels pack as uncovered below it and as their colour at
// or above it.
TEST(PackRunTest, AnAlphaThresholdDecidesWhatHalfTransparentPixelsBecome) {
  const ColorTable colors = test_support::DistinctColors();
  MemoryFileSystem fs = TwoFrames();
  fs.Remove("a_0.bmp"_fn);
  fs.Remove("a_1.bmp"_fn);
  const std::vector<std::uint8_t> alphas = {100, 200, 0};
  fs.AddFile("a_0.png"_fn,
             EncodePng(Picture{3, 1, {colors[3], colors[4], colors[5]}}, PngForm::kRgba, alphas));
  PackInputs inputs = Packing();
  EXPECT_THROW(PackArchive(inputs, fs), PackError);
  inputs.alpha_threshold = 150;
  PackArchive(inputs, fs);
  fs.Remove("a_0.png"_fn);
  ConvertArchive(kConversion, fs);
  Picture picture;
  std::string error;
  ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("a_0.bmp"_fn), picture, error)) << error;
  EXPECT_EQ(picture.pixels, (std::vector<Color>{kBackground, colors[4], kBackground}));
}

// Packing fails with `message` (a file that does not open: "cannot open NAME") and leaves a.dat
// of TwoFrames() as it was.
void ExpectFailure(const PackInputs& inputs, MemoryFileSystem& fs, const std::string& message) {
  try {
    PackArchive(inputs, fs);
    ADD_FAILURE() << "the run did not fail";
  } catch (const PackError& error) {
    EXPECT_EQ(error.what(), message);
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::kOpenInput);
    EXPECT_EQ("cannot open " + NameForReport(error.name()), message);
  }
  EXPECT_EQ(*fs.Contents("a.dat"_fn), (Bytes{'o', 'l', 'd'}));
}

// Every failure but those of the file layer (pack_program_test.cc words them): the message, and
// the archive untouched with no other file left behind.
TEST(PackRunTest, FailuresLeaveTheArchiveAsItWas) {
  const ColorTable colors = test_support::DistinctColors();
  const Color unknown = MakeColor(1, 2, 3);
  ASSERT_EQ(std::find(colors.begin(), colors.end(), unknown), colors.end());
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&, PackInputs&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"no frames beside the archive",
       [](MemoryFileSystem& fs, PackInputs&) {
         fs.Remove("a_0.bmp"_fn);
         fs.Remove("a_1.bmp"_fn);
       },
       "no frames to pack: neither a_0.bmp nor a_0.png can be opened"},
      {"frame 0 missing", [](MemoryFileSystem& fs, PackInputs&) { fs.Remove("a_0.bmp"_fn); },
       "frame 0 has no file (neither a_N.bmp nor a_N.png), but a_1.bmp comes after it; nothing "
       "written (number the frames without a gap, or --drop-missing packs only the 1 frame there "
       "are files for)"},
      {"listed frames numbered otherwise",
       [](MemoryFileSystem& fs, PackInputs& inputs) {
         fs.AddFile("a_2.bmp"_fn, *fs.Contents("a_0.bmp"_fn));
         inputs.frames = {"a_0.bmp"_fn, "a_2.bmp"_fn, "a_1.bmp"_fn};
       },
       "'a_2.bmp' is given as frame 1, but its name says frame 2; nothing written (the frames are "
       "packed in the order given; in the order of their numbers: bmp2sprite [OPTIONS] a.dat "
       "lo.pal hi.pal)"},
      {"listed frames from another folder, numbered otherwise",
       [](MemoryFileSystem& fs, PackInputs& inputs) {
         fs.AddFile("new/b_1.bmp"_fn, *fs.Contents("a_0.bmp"_fn));
         fs.AddFile("new/b_0.bmp"_fn, *fs.Contents("a_0.bmp"_fn));
         inputs.frames = {"new/b_1.bmp"_fn, "new/b_0.bmp"_fn};
       },
       "'new/b_1.bmp' is given as frame 0, but its name says frame 1; nothing written (the frames "
       "are packed in the order given; in the order of their numbers: bmp2sprite [OPTIONS] a.dat "
       "lo.pal hi.pal new/b_0.bmp new/b_1.bmp)"},
      {"one frame listed that is numbered otherwise",
       [](MemoryFileSystem&, PackInputs& inputs) { inputs.frames = {"a_1.bmp"_fn}; },
       "'a_1.bmp' is given as frame 0, but its name says frame 1; nothing written (the frames are "
       "packed in the order given; to replace those frames by their numbers: bmp2sprite "
       "[OPTIONS] --frames 1 a.dat lo.pal hi.pal; to pack them in the order given all the same: "
       "--by-position)"},
      {"no frames in the folder",
       [](MemoryFileSystem&, PackInputs& inputs) { inputs.input_folder = "out/"_fn; },
       "no frames to pack: neither out/a_0.bmp nor out/a_0.png can be opened"},
      {"a listed frame missing",
       [](MemoryFileSystem&, PackInputs& inputs) {
         inputs.frames = {"a_0.bmp"_fn, "b.bmp"_fn};
       },
       "cannot open b.bmp"},
      {"not a picture",
       [](MemoryFileSystem& fs, PackInputs&) {
         fs.AddFile("a_1.bmp"_fn, {'G', 'I', 'F', '8'});
       },
       "a_1.bmp: not a BMP or PNG file; save the frame as PNG or as an uncompressed BMP"},
      {"frames of two sizes",
       [](MemoryFileSystem& fs, PackInputs&) {
         fs.AddFile("a_1.bmp"_fn,
                    EncodeBmp(Picture{3, 4, std::vector<Color>(12, kBackground)}, 24, false));
       },
       "a_1.bmp: 3 x 4 pixels, but a_0.bmp has 4 x 3 pixels; all frames have one size"},
      {"an empty frame among others",
       [](MemoryFileSystem& fs, PackInputs&) { fs.AddFile("a_1.bmp"_fn, {}); },
       "a_1.bmp is empty (0 bytes), but the frames are 4 x 3 pixels: a file cut short, as an "
       "interrupted write leaves it; nothing written (write that frame again, or list the frames "
       "to pack)"},
      {"an empty frame before others",
       [](MemoryFileSystem& fs, PackInputs&) { fs.AddFile("a_0.bmp"_fn, {}); },
       "a_0.bmp is empty (0 bytes), but the frames are 4 x 3 pixels: a file cut short, as an "
       "interrupted write leaves it; nothing written (write that frame again, or list the frames "
       "to pack)"},
      {"a colour in neither palette",
       [&](MemoryFileSystem& fs, PackInputs&) {
         Picture picture{4, 3, std::vector<Color>(12, colors[3])};
         picture.pixels[6] = unknown;
         fs.AddFile("a_1.bmp"_fn, EncodeBmp(picture, 32, true));
       },
       "a_1.bmp: pixel (2, 1) has the colour #010203, which no palette entry has (--nearest "
       "takes the nearest entry)"},
      {"colours in neither palette in every frame, named at once",
       [&](MemoryFileSystem& fs, PackInputs&) {
         Picture picture{4, 3, std::vector<Color>(12, unknown)};
         picture.pixels[0] = colors[3];
         fs.AddFile("a_0.bmp"_fn, EncodeBmp(picture, 24, false));
         picture.pixels[0] = kBackground;
         picture.pixels[1] = colors[3];
         picture.pixels[2] = MakeColor(1, 2, 4);
         fs.AddFile("a_1.bmp"_fn, EncodeBmp(picture, 24, false));
       },
       "a_0.bmp: 11 pixels have colours that no palette entry has, the first (1, 0) #010203\n"
       "a_1.bmp: 10 pixels have colours that no palette entry has, the first (2, 0) #010204\n"
       "2 frames have colours that no palette entry has (21 pixels in all); nothing written "
       "(--nearest takes the nearest entry)"},
      {"half-transparent pixels",
       [&](MemoryFileSystem& fs, PackInputs&) {
         std::vector<std::uint8_t> alphas(12, 255);
         alphas[9] = 254;
         fs.AddFile("a_1.bmp"_fn, EncodeBmp(Picture{4, 3, std::vector<Color>(12, colors[3])}, 32,
                                            true, false, alphas));
       },
       "a_1.bmp: pixel (1, 2) is half-transparent (alpha 1 to 254); nothing written "
       "(--alpha-threshold N: alpha below N uncovered, the rest opaque)"},
      {"nothing for --nearest to take",
       [](MemoryFileSystem& fs, PackInputs& inputs) {
         ColorTable magenta;
         magenta.fill(kBackground);
         fs.AddFile("lo.pal"_fn, test_support::BuildPalette(magenta));
         fs.AddFile("hi.pal"_fn, test_support::BuildPalette(magenta));
         inputs.nearest = true;
       },
       "a_0.bmp: every palette entry is magenta; none can stand in for #C837F3"},
  };
  for (const Case& c : cases) {
    // Also with the data of the frames before the fault in a scratch file.
    for (const std::size_t held : {PackInputs().held_data, std::size_t{0}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(held) + " bytes held");
      MemoryFileSystem fs = TwoFrames();
      PackInputs inputs = Packing();
      inputs.held_data = held;
      c.setup(fs, inputs);
      const std::vector<FileName> names = fs.Names();
      ExpectFailure(inputs, fs, c.message);
      EXPECT_EQ(fs.Names(), names);
    }
  }
}

// Data beyond the budget waits in a scratch file beside the archive. A write that fails there or
// in the new archive leaves the archive as it was and neither file behind.
TEST(PackRunTest, DataBeyondTheBudgetWaitsInAScratchFileThatNoFailureLeaves) {
  PackInputs inputs = Packing();
  inputs.held_data = 0;
  MemoryFileSystem reference = TwoFrames();
  PackArchive(Packing(), reference);
  const Bytes expected = *reference.Contents("a.dat"_fn);
  const std::size_t data_size = expected.size() - 4 - 2 * 8;
  ASSERT_GT(data_size, 0u);

  MemoryFileSystem fs = TwoFrames();
  const std::vector<FileName> names = fs.Names();
  PackArchive(inputs, fs);
  EXPECT_EQ(*fs.Contents("a.dat"_fn), expected);
  EXPECT_EQ(fs.Names(), names);
  const std::vector<std::string>& log = fs.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "create a.dat.scratch0"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "close a.dat.scratch0"), log.end());

  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    IoFailure failure;
  };
  const Case cases[] = {
      {"disk full in the scratch file", [](MemoryFileSystem& f) { f.SetFreeSpace(1); },
       IoFailure::kWrite},
      {"disk full in the new archive", [&](MemoryFileSystem& f) { f.SetFreeSpace(data_size + 10); },
       IoFailure::kWrite},
      {"no temporary file", [](MemoryFileSystem& f) { f.RefuseTemporaryBeside("a.dat"_fn); },
       IoFailure::kCreateOutput},
      {"rename refused", [](MemoryFileSystem& f) { f.RefuseRenamingTo("a.dat"_fn); },
       IoFailure::kReplace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem faulty = TwoFrames();
    c.fault(faulty);
    const auto error = test_support::CaughtIoError([&] { PackArchive(inputs, faulty); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), c.failure);
    EXPECT_EQ(error->name(), "a.dat"_fn);
    EXPECT_EQ(*faulty.Contents("a.dat"_fn), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(faulty.Names(), names);
  }
}

// An indexed sheet whose palette is the table keeps every pixel's entry, also of two entries of
// one colour; a magenta entry between the boxes is uncovered.
TEST(PackRunTest, AnIndexedSheetKeepsItsEntries) {
  ColorTable colors = test_support::DistinctColors();
  colors[1] = colors[0];
  colors[2] = kBackground;
  const std::string json =
      R"({"frames": {"a_0.png": {"frame": {"x": 0, "y": 0, "w": 2, "h": 1}, "rotated": false,
            "spriteSourceSize": {"x": 0, "y": 0, "w": 2, "h": 1}, "sourceSize": {"w": 2, "h": 1}},
          "a_1.png": {"frame": {"x": 3, "y": 0, "w": 2, "h": 1}, "rotated": false,
            "spriteSourceSize": {"x": 0, "y": 0, "w": 2, "h": 1}, "sourceSize": {"w": 2, "h": 1}}},
         "meta": {"image": "a.png", "scale": "1"}})";
  MemoryFileSystem fs;
  fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("a.json"_fn, Bytes(json.begin(), json.end()));
  const test_support::IndexedPicture sheet{
      5, 1, {1, 0, 2, 0, 1}, {colors[0], colors[1], colors[2]}};
  fs.AddFile("a.png"_fn, test_support::EncodeIndexedPng(sheet, 8, false));
  PackInputs inputs = Packing();
  inputs.sheet = "a.json"_fn;
  ASSERT_EQ(PackArchive(inputs, fs).frames, 2u);
  const std::vector<EntryPixels> drawn = DrawnEntries(fs, 2);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].pixels, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(drawn[1].pixels, (std::vector<std::uint16_t>{0, 1}));
}

// A sheet of two frames of 4 x 3 side by side, a_0.png (its last column uncovered, so trimmed)
// and a_1.png, over palettes of DistinctColors(): the valid setup, each case breaks one thing.
TEST(PackRunTest, SheetsThatDoNotDescribeFramesAreRefused) {
  const ColorTable colors = test_support::DistinctColors();
  Picture picture{8, 3, std::vector<Color>(24, colors[5])};
  for (int y = 0; y < 3; ++y) picture.pixels[static_cast<std::size_t>(y * 8 + 3)] = kBackground;
  const auto box = [](int x, int y, int w, int h) {
    return nlohmann::json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
  };
  const auto entry = [&](int x, int w) {
    return nlohmann::json{{"frame", box(x, 0, w, 3)},
                          {"rotated", false},
                          {"trimmed", w != 4},
                          {"spriteSourceSize", box(0, 0, w, 3)},
                          {"sourceSize", {{"w", 4}, {"h", 3}}}};
  };
  const nlohmann::json valid = {
      {"frames", {{"a_0.png", entry(0, 3)}, {"a_1.png", entry(4, 4)}}},
      {"meta", {{"image", "a.png"}, {"format", "RGBA8888"}, {"scale", "1"}}}};
  const auto setup = [&](const std::string& json) {
    MemoryFileSystem fs;
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
    fs.AddFile("a.png"_fn, EncodePng(picture, PngForm::kRgba));
    fs.AddFile("a.json"_fn, Bytes(json.begin(), json.end()));
    fs.AddFile("a.dat"_fn, {'o', 'l', 'd'});
    return fs;
  };
  PackInputs inputs = Packing();
  inputs.sheet = "a.json"_fn;

  // The valid sheet packs, and an edit on it comes through.
  picture.pixels[12] = colors[9];
  MemoryFileSystem fs = setup(valid.dump());
  EXPECT_EQ(PackArchive(inputs, fs).frames, 2u);
  ConvertArchive(kConversion, fs);
  std::vector<Picture> frames(2);
  for (std::size_t n = 0; n < 2; ++n) {
    std::string error;
    ASSERT_TRUE(test_support::ReadBmp(*fs.Contents(OutputName("a.dat"_fn, n)), frames[n], error));
  }
  EXPECT_EQ(frames[0].At(3, 0), kBackground);
  EXPECT_EQ(frames[0].At(0, 0), colors[5]);
  EXPECT_EQ(frames[1].At(0, 1), colors[9]);

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"not JSON", [](nlohmann::json& json) { json = "{"; },
       "a.json: not a JSON object; nothing written"},
      {"no frame box", [](nlohmann::json& json) { json["frames"]["a_1.png"].erase("frame"); },
       "a.json: frame \"a_1.png\": no \"frame\" object; nothing written"},
      {"a box not a number",
       [](nlohmann::json& json) { json["frames"]["a_1.png"]["frame"]["w"] = "4"; },
       "a.json: frame \"a_1.png\" frame: \"w\" is missing or not a whole number from 0 to 65535; "
       "nothing written"},
      {"two sizes", [](nlohmann::json& json) { json["frames"]["a_1.png"]["sourceSize"]["w"] = 5; },
       "a.json: frame \"a_1.png\": sourceSize 5 x 3, but the frames before are 4 x 3; all frames "
       "have one size; nothing written"},
      {"outside the picture",
       [](nlohmann::json& json) { json["frames"]["a_1.png"]["frame"]["x"] = 5; },
       "a.json: frame \"a_1.png\": its frame 4 x 3 at (5, 0) lies outside the picture of 8 x 3 "
       "pixels; nothing written"},
      {"cut and place of two sizes",
       [](nlohmann::json& json) { json["frames"]["a_1.png"]["frame"]["w"] = 3; },
       "a.json: frame \"a_1.png\": its frame is 3 x 3 at (4, 0), but its spriteSourceSize 4 x 3 "
       "at (0, 0); the two sizes must be one; nothing written"},
      {"a gap",
       [&](nlohmann::json& json) {
         json["frames"].erase("a_1.png");
         json["frames"]["a_2.png"] = entry(4, 4);
       },
       "a.json: image 1 is missing, but \"a_2.png\" comes after it; the images are numbered 0, 1, "
       "2, ... without a gap; nothing written"},
      {"no number", [&](nlohmann::json& json) { json["frames"]["walk.png"] = entry(4, 4); },
       "a.json: frame \"walk.png\": no image number in its name (STEM_N.png); nothing written"},
      {"rotated", [](nlohmann::json& json) { json["frames"]["a_0.png"]["rotated"] = true; },
       "a.json: frame \"a_0.png\": rotated; only sheets without rotated frames pack; nothing "
       "written"},
      {"scaled", [](nlohmann::json& json) { json["meta"]["scale"] = "2"; },
       "a.json: meta: a sheet drawn at scale \"2\"; only sheets at scale 1 pack (write the sheet "
       "without --scale); nothing written"},
      {"a missing picture", [](nlohmann::json& json) { json["meta"]["image"] = "b.png"; },
       "cannot open b.png"},
      {"a picture in another folder",
       [](nlohmann::json& json) { json["meta"]["image"] = "../a.png"; },
       "a.json: \"../a.png\" names a file in another folder; the sheet's files lie beside it"},
      {"a missing page",
       [](nlohmann::json& json) { json["meta"]["related_multi_packs"] = {"a-1.json"}; },
       "cannot open a-1.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json json = valid;
    c.change(json);
    MemoryFileSystem bad = setup(json.is_string() ? json.get<std::string>() : json.dump());
    const std::vector<FileName> names = bad.Names();
    ExpectFailure(inputs, bad, c.message);
    EXPECT_EQ(bad.Names(), names);
  }
}

// Covered pixels of a sheet's picture that lie outside every frame's cut would be dropped: the
// sheet is refused, on whichever page they are, unless the frame reader takes them as uncovered.
TEST(PackRunTest, CoveredPixelsOutsideEveryFrameBoxAreRefusedOnEveryPage) {
  const ColorTable colors = test_support::DistinctColors();
  const auto box = [](int x, int y, int w, int h) {
    return nlohmann::json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
  };
  // Frames of 4 x 3, each cut whole from `x` on its page.
  const auto entry = [&](int x) {
    return nlohmann::json{{"frame", box(x, 0, 4, 3)},
                          {"rotated", false},
                          {"spriteSourceSize", box(0, 0, 4, 3)},
                          {"sourceSize", {{"w", 4}, {"h", 3}}}};
  };
  struct Case {
    const char* what;
    std::function<void(Picture& first, std::vector<std::uint8_t>& alphas, Picture& second,
                       nlohmann::json& description, PackInputs& inputs)>
        change;
    std::string refusal;  // empty: the sheet packs
  };
  const std::string advice =
      "; nothing written (packing takes only each frame's box: to grow a sprite on the sheet, "
      "write it with sprite2bmp --sheet --whole-frames, whose cells are whole frames, and paint "
      "inside its cell)";
  const auto at = [](Picture& picture, int x, int y) -> Color& {
    return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
  };
  const Case cases[] = {
      {"every pixel in a box", [](auto&, auto&, auto&, auto&, auto&) {}, ""},
      {"the gap between two frames",
       [&](Picture& first, auto&, auto&, auto&, auto&) { at(first, 4, 1) = colors[9]; },
       "a.png: 1 covered pixel lies outside every frame's box, the first at (4, 1) near frame "
       "\"a_0.png\"" +
           advice},
      {"magenta in the gap is uncovered",
       [&](Picture& first, auto&, auto&, auto&, auto&) { at(first, 4, 1) = kBackground; }, ""},
      {"past the last box, and on the rows below",
       [&](Picture& first, auto&, auto&, auto&, auto&) {
         first = {12, 5, std::vector<Color>(60, colors[5])};
       },
       "a.png: 36 covered pixels lie outside every frame's box, the first at (4, 0) near frames "
       "\"a_0.png\" and \"a_1.png\"" +
           advice},
      {"half-transparent, uncovered below the threshold",
       [&](Picture& first, std::vector<std::uint8_t>& alphas, auto&, auto&, PackInputs& inputs) {
         at(first, 4, 2) = colors[9];
         alphas[2 * 9 + 4] = 100;
         inputs.alpha_threshold = 101;
       },
       ""},
      {"half-transparent, covered from the threshold on",
       [&](Picture& first, std::vector<std::uint8_t>& alphas, auto&, auto&, PackInputs& inputs) {
         at(first, 4, 2) = colors[9];
         alphas[2 * 9 + 4] = 100;
         inputs.alpha_threshold = 100;
       },
       "a.png: 1 covered pixel lies outside every frame's box, the first at (4, 2) near frame "
       "\"a_0.png\"" +
           advice},
      {"a frame emptied in the description leaves its pixels behind",
       [&](auto&, auto&, auto&, nlohmann::json& description, auto&) {
         nlohmann::json& emptied = description["frames"]["a_1.png"];
         emptied["frame"] = box(0, 0, 0, 0);
         emptied["spriteSourceSize"] = box(0, 0, 0, 0);
       },
       "a.png: 12 covered pixels lie outside every frame's box, the first at (5, 0) near frame "
       "\"a_0.png\"" +
           advice},
      {"on the second page",
       [&](auto&, auto&, Picture& second, auto&, auto&) { at(second, 0, 2) = colors[3]; },
       "b.png: 1 covered pixel lies outside every frame's box, the first at (0, 2) near frame "
       "\"a_2.png\"" +
           advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // a.png holds frames 0 and 1 with a column between; b.png frame 2, a column in from the left.
    Picture first{9, 3, std::vector<Color>(27, colors[5])};
    for (int y = 0; y < 3; ++y) at(first, 4, y) = kBackground;
    std::vector<std::uint8_t> alphas(27, 255);
    Picture second{5, 3, std::vector<Color>(15, kBackground)};
    for (int y = 0; y < 3; ++y) {
      for (int x = 1; x < 5; ++x) at(second, x, y) = colors[6];
    }
    nlohmann::json description = {{"frames", {{"a_0.png", entry(0)}, {"a_1.png", entry(5)}}},
                                  {"meta", {{"image", "a.png"}, {"scale", "1"}}}};
    description["meta"]["related_multi_packs"] = {"b.json"};
    PackInputs inputs = Packing();
    inputs.sheet = "a.json"_fn;
    c.change(first, alphas, second, description, inputs);
    const nlohmann::json page = {
        {"frames", {{"a_2.png", entry(1)}}},
        {"meta", {{"image", "b.png"}, {"related_multi_packs", {"a.json"}}}}};
    alphas.resize(first.pixels.size(), 255);
    for (std::size_t i = 0; i < first.pixels.size(); ++i) {
      if (first.pixels[i] == kBackground) alphas[i] = 0;
    }
    MemoryFileSystem fs;
    fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
    fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
    fs.AddFile("a.png"_fn, EncodePng(first, PngForm::kRgba, alphas));
    fs.AddFile("b.png"_fn, EncodePng(second, PngForm::kRgba));
    const std::string texts[] = {description.dump(), page.dump()};
    fs.AddFile("a.json"_fn, Bytes(texts[0].begin(), texts[0].end()));
    fs.AddFile("b.json"_fn, Bytes(texts[1].begin(), texts[1].end()));
    fs.AddFile("a.dat"_fn, {'o', 'l', 'd'});
    if (c.refusal.empty()) {
      EXPECT_EQ(PackArchive(inputs, fs).frames, 3u);
      continue;
    }
    const std::vector<FileName> names = fs.Names();
    ExpectFailure(inputs, fs, c.refusal);
    EXPECT_EQ(fs.Names(), names);
  }
}

// The sheet of whole frames takes an edit anywhere in a frame's cell, outside the trimmed box
// too, and packs it so that the converter draws the edited frames; the trimmed sheet refuses the
// same edit where it falls outside every box.
TEST(PackRunTest, WholeFrameSheetsTakeEditsAnywhereInTheFrameWhereTrimmedOnesRefuseThem) {
  // The sheet picture `name` in `fs`, uncovered pixels kBackground.
  const auto read_sheet = [](const MemoryFileSystem& fs, const FileName& name) {
    test_support::PngPicture png;
    std::string error;
    EXPECT_TRUE(test_support::ReadPng(*fs.Contents(name), png, error)) << error;
    Picture picture = png.colors;
    for (std::size_t i = 0; i < png.alpha.size(); ++i) {
      if (png.alpha[i] == 0) picture.pixels[i] = kBackground;
    }
    return picture;
  };
  const auto read_json = [](const MemoryFileSystem& fs, const FileName& name) {
    const Bytes& text = *fs.Contents(name);
    return nlohmann::json::parse(text.begin(), text.end());
  };
  std::size_t grown = 0;  // edits of a covered colour outside the frame's trimmed box
  std::size_t refused = 0;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("archive seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const test_support::RandomArchive original = test_support::MakeRandomArchive(seed);
    const std::size_t count = ImageCount(original.archive);
    const auto setup = [&] {
      MemoryFileSystem fs;
      fs.AddFile("a.dat"_fn, original.archive);
      fs.AddFile("lo.pal"_fn, test_support::BuildPalette(original.colors));
      fs.AddFile("hi.pal"_fn, test_support::BuildPalette(original.colors));
      return fs;
    };
    MemoryFileSystem drawn = setup();
    ConvertArchive(kConversion, drawn);
    std::vector<Picture> frames(count);
    for (std::size_t n = 0; n < count; ++n) {
      std::string error;
      const Bytes& bmp = *drawn.Contents(OutputName("a.dat"_fn, n));
      if (!bmp.empty()) {
        ASSERT_TRUE(test_support::ReadBmp(bmp, frames[n], error)) << error;
      }
    }
    if (count == 0 || frames[0].pixels.empty()) continue;
    const int width = frames[0].width;
    const int height = frames[0].height;

    // Per frame, one pixel set anywhere in its frame, and the frame that should come back.
    struct Edit {
      int x;
      int y;
      Color color;
      bool outside_trim;
    };
    std::vector<Edit> edits;
    std::vector<Picture> expected = frames;
    for (std::size_t n = 0; n < count; ++n) {
      PixelBox trim;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (frames[n].At(x, y) != kBackground) trim = trim.Union({x, y, x + 1, y + 1});
        }
      }
      Edit edit{static_cast<int>(random() % static_cast<unsigned>(width)),
                static_cast<int>(random() % static_cast<unsigned>(height)),
                original.colors[random() % 256], false};
      edit.outside_trim = !(trim.left <= edit.x && edit.x < trim.right && trim.top <= edit.y &&
                            edit.y < trim.bottom);
      grown += edit.outside_trim && edit.color != kBackground;
      expected[n].pixels[static_cast<std::size_t>(edit.y * width + edit.x)] = edit.color;
      edits.push_back(edit);
    }

    // One sheet, and pages of one frame each; of palette entries for odd seeds, edited as
    // colours.
    for (const int max_size : {0, std::max(width, height)}) {
      SCOPED_TRACE("max_size " + std::to_string(max_size));
      MemoryFileSystem fs = setup();
      ConversionOptions options;
      options.sheet = true;
      options.whole_frames = true;
      options.max_size = max_size;
      options.indexed = seed % 2 == 1;
      ASSERT_TRUE(ConvertArchive(kConversion, fs, options));
      std::vector<FileName> jsons;
      if (max_size == 0) jsons.push_back("a.json"_fn);
      for (std::size_t p = 0; max_size > 0; ++p) {
        const FileName page = AsciiFileName(("a-" + std::to_string(p) + ".json").c_str());
        if (fs.Contents(page) == nullptr) break;
        jsons.push_back(page);
      }
      for (const FileName& json_name : jsons) {
        const nlohmann::json json = read_json(fs, json_name);
        const FileName png_name = AsciiFileName(json["meta"]["image"].get<std::string>().c_str());
        Picture sheet = read_sheet(fs, png_name);
        for (const auto& [name, entry] : json["frames"].items()) {
          EXPECT_EQ(entry["trimmed"], false);
          EXPECT_EQ(entry["spriteSourceSize"],
                    (nlohmann::json{{"x", 0}, {"y", 0}, {"w", width}, {"h", height}}));
          const std::size_t n = std::stoul(name.substr(2));
          const Edit& edit = edits[n];
          sheet.pixels[static_cast<std::size_t>(
              (entry["frame"]["y"].get<int>() + edit.y) * sheet.width +
              entry["frame"]["x"].get<int>() + edit.x)] = edit.color;
        }
        fs.AddFile(png_name, EncodePng(sheet, PngForm::kRgba));
      }
      PackInputs inputs = Packing();
      inputs.sheet = jsons.back();
      ASSERT_EQ(PackArchive(inputs, fs).frames, count);
      ConvertArchive(kConversion, fs);
      for (std::size_t n = 0; n < count; ++n) {
        Picture back;
        std::string error;
        ASSERT_TRUE(test_support::ReadBmp(*fs.Contents(OutputName("a.dat"_fn, n)), back, error));
        EXPECT_EQ(back, expected[n]) << "frame " << n;
      }
    }

    // The trimmed sheet, with the first edit that falls outside every box there: the picture
    // grows where the edit lies past it.
    MemoryFileSystem fs = setup();
    ConversionOptions options;
    options.sheet = true;
    ASSERT_TRUE(ConvertArchive(kConversion, fs, options));
    const nlohmann::json json = read_json(fs, "a.json"_fn);
    std::vector<PixelBox> cuts;
    for (const auto& [name, entry] : json["frames"].items()) {
      const auto& cut = entry["frame"];
      cuts.push_back({cut["x"], cut["y"], cut["x"].get<int>() + cut["w"].get<int>(),
                      cut["y"].get<int>() + cut["h"].get<int>()});
    }
    for (const auto& [name, entry] : json["frames"].items()) {
      const Edit& edit = edits[std::stoul(name.substr(2))];
      const int x =
          entry["frame"]["x"].get<int>() + edit.x - entry["spriteSourceSize"]["x"].get<int>();
      const int y =
          entry["frame"]["y"].get<int>() + edit.y - entry["spriteSourceSize"]["y"].get<int>();
      const bool in_a_box = std::any_of(cuts.begin(), cuts.end(), [&](const PixelBox& cut) {
        return cut.left <= x && x < cut.right && cut.top <= y && y < cut.bottom;
      });
      if (!edit.outside_trim || edit.color == kBackground || x < 0 || y < 0 || in_a_box) continue;
      const Picture before = read_sheet(fs, "a.png"_fn);
      Picture sheet{std::max(before.width, x + 1), std::max(before.height, y + 1), {}};
      sheet.pixels.assign(static_cast<std::size_t>(sheet.width * sheet.height), kBackground);
      for (int row = 0; row < before.height; ++row) {
        for (int column = 0; column < before.width; ++column) {
          sheet.pixels[static_cast<std::size_t>(row * sheet.width + column)] =
              before.At(column, row);
        }
      }
      sheet.pixels[static_cast<std::size_t>(y * sheet.width + x)] = edit.color;
      fs.AddFile("a.png"_fn, EncodePng(sheet, PngForm::kRgba));
      PackInputs inputs = Packing();
      inputs.sheet = "a.json"_fn;
      try {
        PackArchive(inputs, fs);
        ADD_FAILURE() << "packed the edit of " << name << " at (" << x << ", " << y << ")";
      } catch (const PackError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("1 covered pixel lies outside every frame's box, "
                            "the first at (" +
                            std::to_string(x) + ", " + std::to_string(y) + ")"),
                  std::string::npos)
            << error.what();
      }
      EXPECT_EQ(*fs.Contents("a.dat"_fn), original.archive);
      ++refused;
      break;
    }
  }
  EXPECT_GT(grown, 20u);
  EXPECT_GT(refused, 5u);
}

TEST(PackRunTest, TheFirstFaultyFrameInOrderIsReportedOnAnyNumberOfThreads) {
  const ColorTable colors = test_support::DistinctColors();
  const Picture good{4, 3, std::vector<Color>(12, colors[9])};
  Picture unknown = good;
  unknown.pixels[4] = MakeColor(1, 2, 3);
  MemoryFileSystem fs = TwoFrames();
  fs.AddFile("good.bmp"_fn, EncodeBmp(good, 24, false));
  fs.AddFile("unknown.bmp"_fn, EncodeBmp(unknown, 24, false));
  fs.AddFile("wide.bmp"_fn, EncodeBmp(Picture{5, 3, std::vector<Color>(15, colors[9])}, 24, false));
  fs.AddFile("gif.bmp"_fn, {'G', 'I', 'F', '8'});
  struct Case {
    std::vector<std::pair<std::size_t, const char*>> faults;  // frame number, file
    std::string message;
  };
  // 700 frames span several batches; faults after the first must not be the one reported.
  const Case cases[] = {
      // Colours that no entry has are gathered; the next other fault ends the run after them.
      {{{300, "unknown.bmp"}, {301, "wide.bmp"}, {650, "gif.bmp"}},
       "unknown.bmp: pixel (0, 1) has the colour #010203, which no palette entry has (--nearest "
       "takes the nearest entry)\nwide.bmp: 5 x 3 pixels, but good.bmp has 4 x 3 pixels; all "
       "frames have one size"},
      {{{300, "unknown.bmp"}, {400, "unknown.bmp"}},
       "unknown.bmp: pixel (0, 1) has the colour #010203, which no palette entry has\n"
       "unknown.bmp: pixel (0, 1) has the colour #010203, which no palette entry has\n"
       "2 frames have colours that no palette entry has (2 pixels in all); nothing written "
       "(--nearest takes the nearest entry)"},
      {{{299, "gif.bmp"}, {300, "unknown.bmp"}},
       "gif.bmp: not a BMP or PNG file; save the frame as PNG or as an uncompressed BMP"},
      {{{10, "wide.bmp"}, {12, "missing.bmp"}},
       "wide.bmp: 5 x 3 pixels, but good.bmp has 4 x 3 pixels; all frames have one size"},
      {{{699, "missing.bmp"}}, "cannot open missing.bmp"},
  };
  for (const Case& c : cases) {
    for (const std::size_t processors : {1, 2, 5}) {
      SCOPED_TRACE(c.message + ", " + std::to_string(processors) + " threads");
      PackInputs inputs = Packing();
      inputs.processors = processors;
      inputs.frames.assign(700, "good.bmp"_fn);
      for (const auto& [n, name] : c.faults) inputs.frames[n] = AsciiFileName(name);
      ExpectFailure(inputs, fs, c.message);
    }
  }
}

// A gap in the numbering is refused before any frame is read. A PNG whose pixels differ from its
// BMP is found while frames are read ahead of the others' decoding; it is refused only when no
// frame before has a fault.
TEST(PackRunTest, RefusalsOfNumberedFramesComeAfterTheFaultsOfFramesBefore) {
  const ColorTable colors = test_support::DistinctColors();
  const Picture good{4, 3, std::vector<Color>(12, colors[9])};
  Picture unknown = good;
  unknown.pixels[4] = MakeColor(1, 2, 3);
  Picture edited = good;
  edited.pixels[0] = colors[10];
  const std::string fault =
      "a_30.bmp: pixel (0, 1) has the colour #010203, which no palette entry has (--nearest "
      "takes the nearest entry)";
  const std::string gap =
      "frame 35 has no file (neither a_N.bmp nor a_N.png), but a_36.bmp comes after it; nothing "
      "written (number the frames without a gap, or --drop-missing packs only the 39 frames "
      "there are files for)";
  const std::string differ =
      "frame 33 is both a_33.bmp and a_33.png, whose pixels differ (a_33.png is the newer); "
      "nothing written (remove the one not meant, or list the frames: bmp2sprite ARCHIVE "
      "PALETTE1 PALETTE2 FRAME...)";
  struct Case {
    bool faulty_30;
    bool gap_at_35;
    bool png_at_33;
    std::string message;
  };
  const Case cases[] = {
      {true, true, false, gap},
      {false, true, false, gap},
      {true, false, true, fault + "\n" + differ},
      {false, false, true, differ},
  };
  for (const Case& c : cases) {
    for (const std::size_t processors : {1, 2, 5}) {
      SCOPED_TRACE(c.message + ", " + std::to_string(processors) + " threads");
      MemoryFileSystem fs = TwoFrames();
      for (std::size_t n = 0; n < 40; ++n) {
        fs.AddFile(OutputName("a.dat"_fn, n),
                   EncodeBmp(n == 30 && c.faulty_30 ? unknown : good, 24, false));
      }
      if (c.gap_at_35) fs.Remove("a_35.bmp"_fn);
      if (c.png_at_33) fs.AddFile("a_33.png"_fn, EncodePng(edited, PngForm::kRgb));
      PackInputs inputs = Packing();
      inputs.processors = processors;
      ExpectFailure(inputs, fs, c.message);
    }
  }
}

TEST(PackRunTest, AtMost65535Frames) {
  MemoryFileSystem fs = TwoFrames();
  PackInputs inputs = Packing();
  fs.AddFile("e"_fn, {});  // a frame with a side of 0
  inputs.frames.assign(0xFFFF, "e"_fn);
  EXPECT_EQ(PackArchive(inputs, fs).frames, 0xFFFFu);
  inputs.frames.push_back("e"_fn);
  const Bytes before = *fs.Contents("a.dat"_fn);
  try {
    PackArchive(inputs, fs);
    ADD_FAILURE() << "65,536 frames packed";
  } catch (const PackError& error) {
    EXPECT_EQ(std::string(error.what()), "e: an archive holds at most 65,535 images");
  }
  EXPECT_EQ(*fs.Contents("a.dat"_fn), before);
}

}  // namespace
}  // namespace sprite2bmp
