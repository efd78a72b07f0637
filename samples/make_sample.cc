// Writes the sample archive and its two palette files into the given folder.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Palette(int shade) {
  Bytes out(10 + 8 * 256, 0);
  for (int i = 0; i < 256; ++i) {
    out[static_cast<std::size_t>(10 + 8 * i + 1)] = static_cast<std::uint8_t>(i);
    out[static_cast<std::size_t>(10 + 8 * i + 3)] = static_cast<std::uint8_t>(shade);
    out[static_cast<std::size_t>(10 + 8 * i + 5)] = static_cast<std::uint8_t>(255 - i);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  // Two 4 x 4 squares, one stored and one run-length, in a 16 x 16 frame.
  Bytes archive = {0, 2, 16, 16, 2, 2, 4, 4, 0, 0, 0, 20, 8, 8, 4, 4, 0, 0, 0, 36};
  for (int i = 0; i < 16; ++i) archive.push_back(static_cast<std::uint8_t>(i * 16));
  for (int row = 0; row < 5; ++row) archive.insert(archive.end(), {0x81, 0x02, 200, 220, 0x00});
  Save(dir + "/walk.dat", archive);
  Save(dir + "/walk-low.pal", Palette(64));
  Save(dir + "/walk-high.pal", Palette(192));
}
