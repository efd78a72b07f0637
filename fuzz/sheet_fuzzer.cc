// Fuzz target: any bytes as a sprite sheet's description and picture, packed with --sheet over
// the in-memory file system, with the result checked: a clear error that leaves the archive as
// it was, or an archive whose frames the converter draws back as the description cuts them from
// the picture, and no covered pixel of the picture left out. Built with libFuzzer for fuzzing and
// with replay_main.cc to replay saved inputs.
//
// Input: byte 0 bit 3 an alpha threshold of 128; bytes 1 and 2 the description's length N (high
// byte first); N bytes of description (a.json); the rest the picture (a.png).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "convert/convert_run.h"
#include "engine/output_name.h"
#include "fuzz_support.h"
#include "image/frame_reader.h"
#include "io/io_error.h"
#include "pack/pack_run.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char kFuzzTarget[] = "sheet_fuzzer";

// The image number of "STEM_N.png", or -1.
long NumberIn(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  const std::string stem = name.substr(0, dot);
  const std::size_t underscore = stem.find_last_of('_');
  if (underscore == std::string::npos || underscore + 1 == stem.size()) return -1;
  const std::string digits = stem.substr(underscore + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(digits);
}

}  // namespace
}  // namespace sprite2bmp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sprite2bmp;
  using namespace sprite2bmp::fuzz;
  if (size < 3) return 0;
  const std::size_t length = std::min<std::size_t>(std::size_t{data[1]} << 8 | data[2], size - 3);
  const Bytes json_file(data + 3, data + 3 + length);
  const Bytes picture_file(data + 3 + length, data + size);
  const ColorTable table = test_support::DistinctColors();

  MemoryFileSystem fs;
  fs.AddFile("lo.pal", test_support::BuildPalette(table));
  fs.AddFile("hi.pal", test_support::BuildPalette(table));
  fs.AddFile("a.json", json_file);
  fs.AddFile("a.png", picture_file);
  const Bytes old = {'o', 'l', 'd'};
  fs.AddFile("a.dat", old);
  PackInputs inputs;
  inputs.archive = "a.dat";
  inputs.first_palette = "lo.pal";
  inputs.second_palette = "hi.pal";
  inputs.sheet = "a.json";
  // Pictures of up to 1,048,576 pixels: enough for any layout, and memory stays small.
  inputs.max_sheet_pixels = std::uint64_t{1} << 20;
  if ((data[0] & 8) != 0) inputs.alpha_threshold = 128;

  bool failed = false;
  try {
    PackArchive(inputs, fs);
  } catch (const PackError&) {
    failed = true;
  } catch (const IoError& error) {
    CHECK(error.failure() == IoFailure::kOpenInput, "an input/output fault other than an open");
    failed = true;
  }
  CHECK(fs.Names().size() == 5, "files were left behind or lost");
  if (failed) {
    CHECK(*fs.Contents("a.dat") == old, "the archive changed after a failure");
    return 0;
  }

  // Packed: the description is a JSON hash of numbered frames on one picture.
  const nlohmann::json json = nlohmann::json::parse(json_file.begin(), json_file.end());
  CHECK(json["meta"]["image"] == "a.png", "packed from a picture the description does not name");
  FramePixels picture;
  ReadPicture(picture_file, picture, inputs.alpha_threshold, inputs.max_sheet_pixels);
  std::map<long, nlohmann::json> entries;
  // Every covered pixel of the picture lies in some frame's cut: none was dropped.
  std::vector<bool> cut_out(picture.pixels.size());
  for (const auto& [name, entry] : json["frames"].items()) {
    const long number = NumberIn(name);
    CHECK(number >= 0 && entries.emplace(number, entry).second, "packed a frame named " + name);
    const auto& cut = entry["frame"];
    for (int y = cut["y"].get<int>(); y < cut["y"].get<int>() + cut["h"].get<int>(); ++y) {
      for (int x = cut["x"].get<int>(); x < cut["x"].get<int>() + cut["w"].get<int>(); ++x) {
        cut_out[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                static_cast<std::size_t>(x)] = true;
      }
    }
  }
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    CHECK(cut_out[i] || picture.pixels[i] == kBackground,
          "dropped the covered pixel " + std::to_string(i) + " outside every frame's cut");
  }
  ConvertArchive({"a.dat", "lo.pal", "hi.pal"}, fs);
  CHECK(fs.Contents(OutputName("a.dat", entries.size())) == nullptr, "more frames than listed");
  for (const auto& [number, entry] : entries) {
    const std::string shown = "frame " + std::to_string(number);
    const Bytes* output = fs.Contents(OutputName("a.dat", static_cast<std::size_t>(number)));
    CHECK(output != nullptr, shown + " is missing");
    const int width = entry["sourceSize"]["w"];
    const int height = entry["sourceSize"]["h"];
    if (width == 0 || height == 0) {
      CHECK(output->empty(), shown + " has pixels");
      continue;
    }
    test_support::Picture drawn;
    std::string malformed;
    CHECK(test_support::ReadBmp(*output, drawn, malformed), shown + ": " + malformed);
    CHECK(drawn.width == width && drawn.height == height, shown + " in another size");
    const auto& cut = entry["frame"];
    const auto& place = entry["spriteSourceSize"];
    const int w = cut["w"];
    const int h = cut["h"];
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int dx = x - place["x"].get<int>();
        const int dy = y - place["y"].get<int>();
        const bool inside = w > 0 && h > 0 && dx >= 0 && dy >= 0 && dx < w && dy < h;
        const Color want =
            inside ? picture.At(cut["x"].get<int>() + dx, cut["y"].get<int>() + dy) : kBackground;
        CHECK(drawn.At(x, y) == want,
              shown + ": another pixel at " + std::to_string(x) + ", " + std::to_string(y));
      }
    }
  }
  return 0;
}
