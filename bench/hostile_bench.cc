// The most expensive hostile archive we know: every index entry points at the start of one run
// of run-length data that has no row terminator before the end of the file, so every image reads
// the whole rest of the archive. The work must grow with images x archive size and no faster:
// bytes_per_second (images x data bytes per second) should stay level across the arguments.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/convert_run.h"
#include "discarding_file_system.h"
#include "support/archive_builder.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `images` entries of 16 x 16 in a 16 x 16 frame, all at the start of `data_bytes` of literal
// runs of 127 pixels that no terminator ends.
Bytes EndlessRowArchive(std::size_t images, std::size_t data_bytes) {
  const auto data = static_cast<std::uint32_t>(4 + 8 * images);
  std::vector<test_support::ArchiveImage> entries(images, {0, 0, 16, 16, {}, data});
  Bytes out = test_support::BuildArchive(16, 16, entries);
  for (std::size_t i = 0; i < data_bytes; ++i) {
    out.push_back(i % 128 == 0 ? 0x7F : static_cast<std::uint8_t>(i));
  }
  return out;
}

void BM_EndlessRowsSharedByEveryImage(benchmark::State& state) {
  const auto images = static_cast<std::size_t>(state.range(0));
  const auto data_bytes = static_cast<std::size_t>(state.range(1));
  bench::DiscardingFileSystem fs;
  fs.AddFile("a.dat", EndlessRowArchive(images, data_bytes));
  fs.AddFile("p", Bytes(2058, 0x40));
  const ConversionInputs arguments{"a.dat", "p", "p"};
  for (auto _ : state) ConvertArchive(arguments, fs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * images * data_bytes));
  state.counters["images"] = static_cast<double>(images);
}
BENCHMARK(BM_EndlessRowsSharedByEveryImage)
    ->Args({16, 1 << 20})
    ->Args({256, 1 << 20})
    ->Args({4096, 64 << 10})
    ->Args({65535, 4 << 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sprite2bmp

BENCHMARK_MAIN();
