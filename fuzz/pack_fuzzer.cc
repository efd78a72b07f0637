// Fuzz target: any bytes as the one frame of a packing run over the in-memory file system, with
// the result checked: a clear error that leaves the archive as it was, or an archive that the
// converter draws back into the frame. Built with libFuzzer for fuzzing and with replay_main.cc
// to replay saved inputs.
//
// Input: byte 0 picks the colour table (bits 0-1, see Table()), --nearest (bit 2) and an alpha
// threshold of 128 (bit 3); every byte after it is the frame file. An indexed frame whose
// palette is the table must also keep every pixel's entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/convert_run.h"
#include "fuzz_support.h"
#include "image/frame_reader.h"
#include "pack/pack_run.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char kFuzzTarget[] = "pack_fuzzer";

// Distinct colours; a few colours repeated with magenta among them; a colour cube and greys; all
// magenta.
ColorTable Table(std::uint8_t choice) {
  if ((choice & 3) == 0) return test_support::DistinctColors();
  ColorTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    if ((choice & 3) == 1) {
      const Color few[] = {0x000000, 0xFFFFFF, kBackground, 0x0000FF, 0x00FF00, 0x808080};
      table[i] = few[i % 6];
    } else if ((choice & 3) == 2) {
      table[i] = i < 216 ? MakeColor(static_cast<std::uint8_t>(i % 6 * 51),
                                     static_cast<std::uint8_t>(i / 6 % 6 * 51),
                                     static_cast<std::uint8_t>(i / 36 * 51))
                         : MakeColor(v, v, v);
    } else {
      table[i] = kBackground;
    }
  }
  return table;
}

// The lowest entry of exactly `color`, or with `nearest` the one of the smallest squared
// distance, lowest first; never a magenta entry. -1 when there is none.
int Oracle(const ColorTable& table, Color color, bool nearest) {
  int best = -1;
  long best_distance = 0;
  for (int i = 0; i < 256; ++i) {
    const Color entry = table[static_cast<std::size_t>(i)];
    if (entry == kBackground) continue;
    const long dr = long{RedOf(entry)} - RedOf(color);
    const long dg = long{GreenOf(entry)} - GreenOf(color);
    const long db = long{BlueOf(entry)} - BlueOf(color);
    const long distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    if (nearest && (best < 0 || distance < best_distance)) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace
}  // namespace sprite2bmp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sprite2bmp;
  using namespace sprite2bmp::fuzz;
  const std::uint8_t options = size > 0 ? data[0] : 0;
  const Bytes frame_file(data + (size > 0 ? 1 : 0), data + size);
  const ColorTable table = Table(options);
  const bool nearest = (options & 4) != 0;

  MemoryFileSystem fs;
  fs.AddFile("lo.pal", test_support::BuildPalette(table));
  fs.AddFile("hi.pal", test_support::BuildPalette(table));
  fs.AddFile("frame", frame_file);
  const Bytes old = {'o', 'l', 'd'};
  fs.AddFile("a.dat", old);
  PackInputs inputs;
  inputs.archive = "a.dat";
  inputs.first_palette = "lo.pal";
  inputs.second_palette = "hi.pal";
  inputs.frames = {"frame"};
  inputs.nearest = nearest;
  if ((options & 8) != 0) inputs.alpha_threshold = 128;

  // What the run must do, worked out independently of it.
  std::string expected_error;
  FramePixels pixels;
  try {
    if (ReadFrame(frame_file, pixels, inputs.alpha_threshold).count > 0) {
      expected_error = "frame: ";  // the run names the half-transparent pixels after this
    }
  } catch (const FrameFormatError& error) {
    expected_error = std::string("frame: ") + error.what();
  }
  std::vector<Color> expected = pixels.pixels;
  for (std::size_t i = 0; i < expected.size() && expected_error.empty(); ++i) {
    if (expected[i] == kBackground) continue;
    const int index = Oracle(table, expected[i], nearest);
    if (index < 0) {
      expected_error = "frame: ";  // the run names the pixel or the colour after this
    } else {
      expected[i] = table[static_cast<std::size_t>(index)];
    }
  }

  std::string error;
  try {
    PackArchive(inputs, fs);
  } catch (const PackError& failure) {
    error = failure.what();
  }
  CHECK(error.compare(0, expected_error.size(), expected_error) == 0 &&
            error.empty() == expected_error.empty(),
        "run ended with \"" + error + "\", expected \"" + expected_error + "\"");
  CHECK(fs.Names().size() == 4, "files were left behind or lost");
  if (!error.empty()) {
    CHECK(*fs.Contents("a.dat") == old, "the archive changed after a failure");
    return 0;
  }

  const Bytes archive = *fs.Contents("a.dat");
  inputs.held_data = 0;  // the second time, the data waits in a scratch file
  PackArchive(inputs, fs);
  CHECK(*fs.Contents("a.dat") == archive, "packing twice gave different archives");
  CHECK(fs.Names().size() == 4, "the scratch file was left behind");
  ConvertArchive({"a.dat", "lo.pal", "hi.pal"}, fs);
  const Bytes* output = fs.Contents("a_0.bmp");
  CHECK(output != nullptr, "the converter wrote no frame");
  if (pixels.width == 0) {
    CHECK(output->empty(), "an empty frame came back with pixels");
    return 0;
  }
  test_support::Picture picture;
  std::string malformed;
  CHECK(test_support::ReadBmp(*output, picture, malformed), "malformed output: " + malformed);
  CHECK(picture.width == pixels.width && picture.height == pixels.height,
        "the frame came back in another size");
  CHECK(picture.pixels == expected, "the frame came back with other pixels");

  // An indexed frame whose palette is the table, as far as it goes, keeps its entries: drawn
  // with a table of distinct colours, every covered pixel shows the entry it had.
  bool keeps_entries = !pixels.palette.empty();
  for (std::size_t i = 0; i < pixels.palette.size(); ++i) {
    keeps_entries = keeps_entries && pixels.palette[i] == table[i];
  }
  if (!keeps_entries) return 0;
  ColorTable probe{};
  for (std::size_t i = 0; i < probe.size(); ++i) {
    probe[i] = MakeColor(static_cast<std::uint8_t>(i), 0x40, 0);
  }
  fs.AddFile("probe.pal", test_support::BuildPalette(probe));
  fs.Remove("a_0.bmp");
  ConvertArchive({"a.dat", "probe.pal", "probe.pal"}, fs);
  CHECK(fs.Contents("a_0.bmp") != nullptr &&
            test_support::ReadBmp(*fs.Contents("a_0.bmp"), picture, malformed),
        "no frame drawn with the distinct table: " + malformed);
  for (std::size_t i = 0; i < pixels.pixels.size(); ++i) {
    const Color want =
        pixels.pixels[i] == kBackground ? kBackground : MakeColor(pixels.entries[i], 0x40, 0);
    CHECK(picture.pixels[i] == want, "pixel " + std::to_string(i) + " lost its entry");
  }
  return 0;
}
