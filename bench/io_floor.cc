// io_floor ARCHIVE: the least any converter must do. Reads the archive once and creates one file
// per image, under the converter's output names and with the size of its BMP files, each written
// from one ready buffer with one call. Its time is the floor that sprite2bmp is measured against.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: io_floor ARCHIVE\n");
    return 2;
  }
  const std::string archive = argv[1];
  // Every byte of the archive passes through one reused buffer, as a streaming reader's would.
  const int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  std::uint8_t header[4] = {0, 0, 0, 0};
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(in, chunk.data(), chunk.size())) > 0;) {
    for (std::size_t i = total; i < 4 && i < total + static_cast<std::size_t>(got); ++i) {
      header[i] = chunk[i - total];
    }
    total += static_cast<std::size_t>(got);
  }
  ::close(in);
  if (total < 4) return 1;

  const unsigned count = header[0] << 8 | header[1];
  const std::size_t width = header[2];
  const std::size_t height = header[3];
  const std::size_t stride = (width * 3 + 3) & ~std::size_t{3};
  const std::size_t file_size = width == 0 || height == 0 ? 0 : 54 + stride * height;
  const std::vector<std::uint8_t> image(file_size, 0x7F);

  // The converter's naming: the extension after the last separator becomes "_<n>.bmp".
  std::size_t stem = archive.size();
  const std::size_t dot = archive.rfind('.');
  const std::size_t separator = archive.find_last_of("/\\:");
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem = dot;
  std::string name = archive.substr(0, stem) + "_";
  const std::size_t number_at = name.size();

  for (unsigned n = 0; n < count; ++n) {
    name.resize(number_at);
    name += std::to_string(n);
    name += ".bmp";
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return 1;
    if (file_size > 0 && ::write(out, image.data(), file_size) != static_cast<ssize_t>(file_size)) {
      return 1;
    }
    if (::close(out) != 0) return 1;
  }
  return 0;
}
