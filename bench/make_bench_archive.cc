// make_bench_archive DIR COUNT [FRAME]: writes DIR/bench.dat with COUNT images (at most 65535)
// in FRAME x FRAME frames (128 by default), and the palettes DIR/bench-low.pal and
// DIR/bench-high.pal. The same arguments always give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_archive.h"

namespace {

bool Save(const std::string& path, const sprite2bmp::bench::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sprite2bmp::bench;
  const int count = argc > 2 ? std::atoi(argv[2]) : -1;
  const int frame = argc > 3 ? std::atoi(argv[3]) : 128;
  if (argc < 3 || count < 0 || count > 0xFFFF || frame < 1 || frame > 255) {
    std::fprintf(stderr, "usage: make_bench_archive DIR COUNT [FRAME]\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!Save(dir + "/bench.dat", BuildBenchArchive(count, frame, 1)) ||
      !Save(dir + "/bench-low.pal", BuildBenchPalette(2)) ||
      !Save(dir + "/bench-high.pal", BuildBenchPalette(3))) {
    std::fprintf(stderr, "make_bench_archive: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
