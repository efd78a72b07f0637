#include "support/conversion_fixture.h"

#include <gtest/gtest.h>

#include "app/conversion_run.h"
#include "support/file_names.h"

namespace sprite2bmp::testing {

std::vector<Picture> ConvertImages(std::uint8_t frame_width, std::uint8_t frame_height,
                                   const std::vector<ArchiveImage>& images) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, BuildArchive(frame_width, frame_height, images));
  fs.AddFile("p"_fn, BuildPalette(DistinctColors()));
  ConvertArchive(CommandLine({"a.dat"_fn, "p"_fn, "p"_fn}), fs);

  std::vector<Picture> pictures;
  for (std::size_t n = 0; n < images.size(); ++n) {
    const auto* file = fs.Contents(AsciiFileName("a_" + std::to_string(n) + ".bmp"));
    Picture picture;
    std::string error;
    if (file == nullptr) {
      ADD_FAILURE() << "image " << n << " was not written";
    } else if (!ReadBmp(*file, picture, error)) {
      ADD_FAILURE() << "image " << n << ": " << error;
    }
    pictures.push_back(picture);
  }
  return pictures;
}

Picture Drawn(const std::vector<std::string>& rows) {
  const TColorTable colors = DistinctColors();
  Picture picture;
  picture.height = static_cast<int>(rows.size());
  picture.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows) {
    for (const char c : row) {
      if (c == '.') {
        picture.pixels.push_back(clFuchsia);
      } else {
        picture.pixels.push_back(colors[static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'a' + 10)]);
      }
    }
  }
  return picture;
}

}  // namespace sprite2bmp::testing

namespace sprite2bmp::testing {

void PrintTo(const Picture& picture, std::ostream* out) {
  const TColorTable colors = DistinctColors();
  *out << picture.width << "x" << picture.height;
  for (int y = 0; y < picture.height; ++y) {
    *out << "\n  ";
    for (int x = 0; x < picture.width; ++x) {
      const TColor pixel = picture.At(x, y);
      char shown = '?';
      if (pixel == clFuchsia) shown = '.';
      for (int i = 0; i < 36; ++i) {
        if (colors[static_cast<std::size_t>(i)] == pixel) shown = static_cast<char>(i < 10 ? '0' + i : 'a' + i - 10);
      }
      *out << shown;
    }
  }
}

}  // namespace sprite2bmp::testing
