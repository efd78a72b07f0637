// Throughput of the work that is ours: decoding, filling, saving, and whole conversions with
// the operating system taken out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "archive/archive_index.h"
#include "archive/pixel_decoder.h"
#include "bench_archive.h"
#include "cli/command_line.h"
#include "convert/convert_run.h"
#include "discarding_file_system.h"
#include "image/frame.h"
#include "io/file_stream.h"
#include "io/output_file.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::bench {
namespace {

constexpr int kFrame = 128;

ColorTable BenchColors() {
  ColorTable colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<Color>(i * 0x010305);
  return colors;
}

// One full-frame image, encoded as `data`, at offset 12 of an archive of one image.
struct OneImage {
  OneImage(const BenchImage& image, Bytes data) : length(static_cast<std::int32_t>(data.size())) {
    entry.x = image.x;
    entry.y = image.y;
    entry.width = image.width;
    entry.height = image.height;
    entry.data_offset = 12;
    Bytes archive(12, 0);
    archive.insert(archive.end(), data.begin(), data.end());
    fs.AddFile(AsciiFileName("a.dat"), std::move(archive));
    stream = std::make_unique<FileStream>(OpenInput(fs, AsciiFileName("a.dat")));
    frame.SetSize(kFrame, kFrame);
    frame.SetFillColor(kBackground);
    frame.Fill();
  }
  DiscardingFileSystem fs;
  ImageEntry entry;
  std::int32_t length;
  std::unique_ptr<FileStream> stream;
  Frame frame;
};

// A frame-sized image whose rows alternate `hole` skipped and `literal` drawn pixels.
BenchImage PatternImage(int hole, int literal) {
  BenchImage image;
  image.width = kFrame;
  image.height = kFrame - 1;  // the decoder draws one extra row
  Random random(7);
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      const bool drawn = c % (hole + literal) >= hole;
      image.pixels.push_back(drawn ? static_cast<int>(random.Below(256)) : BenchImage::kHole);
    }
  }
  return image;
}

void RunDecode(benchmark::State& state, OneImage& image) {
  PixelDecoder decoder(BenchColors());
  for (auto _ : state) {
    image.stream->Seek(image.entry.data_offset);
    decoder.Decode(image.entry, image.length, *image.stream, image.frame);
    benchmark::ClobberMemory();
  }
  // Items are pixels.
  const auto pixels = std::int64_t{image.entry.width} * image.entry.height;
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * image.length);
}

void BM_DecodeStored(benchmark::State& state) {
  const BenchImage image = PatternImage(0, 1);
  OneImage one(image, StoredData(image));
  RunDecode(state, one);
}
BENCHMARK(BM_DecodeStored);

// Rows of literal runs of 127 and 1 pixels.
void BM_DecodeRunLengthLiterals(benchmark::State& state) {
  const BenchImage image = PatternImage(0, 1);
  OneImage one(image, RunLengthData(image));
  RunDecode(state, one);
}
BENCHMARK(BM_DecodeRunLengthLiterals);

// Rows of short skips, each with one literal pixel: the decoder's worst case per pixel.
void BM_DecodeRunLengthSkips(benchmark::State& state) {
  const BenchImage image = PatternImage(3, 1);
  OneImage one(image, RunLengthData(image));
  RunDecode(state, one);
}
BENCHMARK(BM_DecodeRunLengthSkips);

void BM_FillFrame(benchmark::State& state) {
  Frame frame;
  frame.SetFillColor(kBackground);
  frame.SetSize(kFrame, kFrame);
  for (auto _ : state) {
    frame.Fill();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.BmpFile().size()));
}
BENCHMARK(BM_FillFrame);

// Saving a frame: the frame already is the BMP file, header included, so saving is one create
// and one write call on the file system seam; items are files, bytes those handed to the write.
void BM_WriteBmpFile(benchmark::State& state) {
  Frame frame;
  frame.SetFillColor(kBackground);
  frame.SetSize(kFrame, kFrame);
  frame.Fill();
  DiscardingFileSystem fs;
  const FileName name = AsciiFileName("bench_0.bmp");
  for (auto _ : state) WriteWholeFile(fs, name, frame.BmpFile(), Replacing::kInPlace);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.BmpFile().size()));
}
BENCHMARK(BM_WriteBmpFile);

// The whole run on the archive of `make bench-run` (a tenth of its images), with the files in
// memory and the outputs discarded: everything the tool does except the system's file work.
void BM_ConvertInMemory(benchmark::State& state) {
  // A name in a folder, as users give them: too long for a string's inline buffer.
  static constexpr const char kArchiveName[] = "archives/monsters/bench.dat";
  const int count = static_cast<int>(state.range(0));
  const Bytes archive = BuildBenchArchive(count, kFrame, 1);
  const Bytes low = BuildBenchPalette(2);
  const Bytes high = BuildBenchPalette(3);
  const ConversionInputs arguments{AsciiFileName(kArchiveName), AsciiFileName("bench-low.pal"),
                                   AsciiFileName("bench-high.pal")};
  std::size_t run_allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DiscardingFileSystem fs;
    fs.AddFile(AsciiFileName(kArchiveName), archive);
    fs.AddFile(AsciiFileName("bench-low.pal"), low);
    fs.AddFile(AsciiFileName("bench-high.pal"), high);
    state.ResumeTiming();
    const std::size_t before = AllocationCount();
    ConvertArchive(arguments, fs);
    run_allocations += AllocationCount() - before;
  }
  state.counters["allocations/image"] =
      static_cast<double>(run_allocations) / static_cast<double>(state.iterations() * count);
  // Items are images, bytes those of the archive.
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_ConvertInMemory)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sprite2bmp::bench

BENCHMARK_MAIN();
