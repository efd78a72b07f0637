/*
 * Builds a file system holding one archive and one palette, runs the converter on it, and decodes
 * the files it leaves. A conversion goes from InMemory() through ConvertArchive() to
 * ReadOutputs(), and problems surface as exceptions. Drawn() and PrintTo() translate between
 * pictures and text through the same DistinctColors() table, so an expected picture and a printed
 * one use the same characters.
 */
#include "support/conversion_fixture.h"

#include <stdexcept>

#include "engine/output_name.h"
#include "support/file_names.h"

namespace sprite2bmp::test_support {

ConversionInputs InMemoryInputs() { return {"a.dat"_fn, "p"_fn, "p"_fn}; }

MemoryFileSystem InMemory(const Bytes& archive) { return InMemory(archive, DistinctColors()); }

MemoryFileSystem InMemory(const Bytes& archive, const ColorTable& colors) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, archive);
  fs.AddFile("p"_fn, BuildPalette(colors));
  return fs;
}

std::vector<Picture> ReadOutputs(const MemoryFileSystem& fs, const FileName& archive,
                                 std::size_t count) {
  std::vector<Picture> pictures(count);
  for (std::size_t n = 0; n < count; ++n) {
    const auto* file = fs.Contents(OutputName(archive, n));
    std::string error;
    if (file == nullptr) {
      throw std::runtime_error("image " + std::to_string(n) + " was not written");
    }
    if (!ReadBmp(*file, pictures[n], error)) {
      throw std::runtime_error("image " + std::to_string(n) + ": " + error);
    }
  }
  return pictures;
}

std::vector<Picture> ConvertArchiveBytes(const Bytes& archive) {
  MemoryFileSystem fs = InMemory(archive);
  ConvertArchive(InMemoryInputs(), fs);
  // The image count is the archive's first two bytes, high byte first: 1, 2 means 258. An archive
  // too short to hold it announces none.
  const std::size_t count =
      archive.size() < 2 ? 0 : (std::size_t{archive[0]} << 8 | std::size_t{archive[1]});
  // The two inputs are "a.dat" and "p", which serves as both palettes. A leftover temporary or
  // lock file would be counted here too.
  if (fs.Names().size() != count + 2) {
    throw std::runtime_error("the run left " + std::to_string(fs.Names().size()) +
                             " files, not the two inputs and one output per image");
  }
  return ReadOutputs(fs, "a.dat"_fn, count);
}

std::vector<Picture> ConvertImages(std::uint8_t frame_width, std::uint8_t frame_height,
                                   const std::vector<ArchiveImage>& images) {
  return ConvertArchiveBytes(BuildArchive(frame_width, frame_height, images));
}

Picture Drawn(const std::vector<std::string>& rows) {
  const ColorTable colors = DistinctColors();
  Picture picture;
  picture.height = static_cast<int>(rows.size());
  // The first row alone sets the width, so all rows must be equally long.
  picture.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows) {
    for (const char c : row) {
      if (c == '.') {
        picture.pixels.push_back(kBackground);
      } else {
        // Digits sort before letters, so 'c' takes the second branch and gives 12.
        picture.pixels.push_back(
            colors[static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'a' + 10)]);
      }
    }
  }
  return picture;
}

Picture Background(int width, int height) {
  // With height 0 there are no rows, so the width comes out as 0 too.
  return Drawn(std::vector<std::string>(static_cast<std::size_t>(height),
                                        std::string(static_cast<std::size_t>(width), '.')));
}

void PrintTo(const Picture& picture, std::ostream* out) {
  const ColorTable colors = DistinctColors();
  *out << picture.width << "x" << picture.height;
  for (int y = 0; y < picture.height; ++y) {
    *out << "\n  ";
    for (int x = 0; x < picture.width; ++x) {
      const Color pixel = picture.At(x, y);
      char shown = '?';
      if (pixel == kBackground) shown = '.';
      // This runs after the background test, so a table colour equal to the background shows as
      // its index.
      for (int i = 0; i < 36; ++i) {
        if (colors[static_cast<std::size_t>(i)] == pixel) {
          shown = static_cast<char>(i < 10 ? '0' + i : 'a' + i - 10);
        }
      }
      *out << shown;
    }
  }
}

}  // namespace sprite2bmp::test_support
