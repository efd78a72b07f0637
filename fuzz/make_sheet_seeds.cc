// Writes the seed corpus of the sheet fuzz target into the given folder (fuzz/sheet_corpus): a
// sheet of two frames as sprite2bmp writes it, on an RGBA and on an indexed picture, with an
// empty frame, and a few sheets it refuses, among them one with a pixel outside every frame.
#include <string>

#include "fuzz_support.h"
#include "support/archive_builder.h"
#include "support/picture_files.h"

namespace {

using sprite2bmp::Color;
using sprite2bmp::kBackground;
using sprite2bmp::test_support::Bytes;

void Save(const std::string& dir, const std::string& name, std::uint8_t options,
          const std::string& json, const Bytes& picture) {
  Bytes input = {options, static_cast<std::uint8_t>(json.size() >> 8),
                 static_cast<std::uint8_t>(json.size())};
  input.insert(input.end(), json.begin(), json.end());
  input.insert(input.end(), picture.begin(), picture.end());
  sprite2bmp::fuzz::SaveSeed(dir, name, input);
}

std::string Entry(const std::string& name, int x, int w, int place_x, bool rotated = false) {
  const auto box = [](int bx, int bw) {
    return "{\"x\":" + std::to_string(bx) + ",\"y\":0,\"w\":" + std::to_string(bw) +
           ",\"h\":" + std::to_string(bw > 0 ? 3 : 0) + "}";
  };
  return "\"" + name + "\":{\"frame\":" + box(x, w) +
         ",\"rotated\":" + (rotated ? "true" : "false") +
         ",\"trimmed\":true,\"spriteSourceSize\":" + box(place_x, w) +
         ",\"sourceSize\":{\"w\":4,\"h\":3}}";
}

std::string Sheet(const std::string& frames, const std::string& extra_meta = "") {
  return "{\"frames\":{" + frames + "},\"meta\":{\"image\":\"a.png\",\"format\":\"RGBA8888\"," +
         "\"scale\":\"1\"" + extra_meta + "}}";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = sprite2bmp::fuzz::SeedFolder(argc, argv);
  if (dir.empty()) return 2;
  const auto colors = sprite2bmp::test_support::DistinctColors();
  // 8 x 3: frame 0 (three columns) at x 0, frame 1 (four) at x 4, a transparent column between.
  sprite2bmp::test_support::IndexedPicture indexed{8, 3, {}, {}};
  for (int i = 0; i < 24; ++i) indexed.entries.push_back(i % 8 == 3 ? 15 : i % 13);
  indexed.palette.assign(colors.begin(), colors.begin() + 15);
  indexed.palette.push_back(kBackground);
  sprite2bmp::test_support::Picture rgba{8, 3, {}};
  for (const std::uint8_t entry : indexed.entries) rgba.pixels.push_back(indexed.palette[entry]);
  const Bytes rgba_png =
      sprite2bmp::test_support::EncodePng(rgba, sprite2bmp::test_support::PngForm::kRgba);
  const std::string two = Entry("a_0.png", 0, 3, 1) + "," + Entry("a_1.png", 4, 4, 0);
  Save(dir, "two_frames_rgba", 0, Sheet(two), rgba_png);
  Save(dir, "two_frames_indexed", 0, Sheet(two),
       sprite2bmp::test_support::EncodeIndexedPng(indexed, 4, false,
                                                  std::vector<std::uint8_t>(16, 255)));
  Save(dir, "with_an_empty_frame", 8, Sheet(two + "," + Entry("a_2.png", 0, 0, 0)), rgba_png);
  Save(dir, "rotated", 0, Sheet(Entry("a_0.png", 0, 3, 1, true)), rgba_png);
  Save(dir, "a_gap", 0, Sheet(Entry("a_0.png", 0, 3, 1) + "," + Entry("a_2.png", 4, 4, 0)),
       rgba_png);
  Save(dir, "related_page_itself", 0, Sheet(two, ",\"related_multi_packs\":[\"a.json\"]"),
       rgba_png);
  Save(dir, "scale_2", 0, "{\"frames\":{},\"meta\":{\"image\":\"a.png\",\"scale\":\"2\"}}",
       rgba_png);
  Save(dir, "not_json", 0, "{\"frames\":", rgba_png);
  // A pixel painted in the column between the frames, which no frame's box takes.
  sprite2bmp::test_support::Picture stray = rgba;
  stray.pixels[8 + 3] = colors[20];
  Save(dir, "a_pixel_between_frames", 0, Sheet(two),
       sprite2bmp::test_support::EncodePng(stray, sprite2bmp::test_support::PngForm::kRgba));
  return 0;
}
