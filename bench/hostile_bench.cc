// The most expensive hostile archive we know: every index entry points at the start of one run
// of run-length data that has no row terminator before the end of the file, so every image reads
// the whole rest of the archive. The work must grow with images x archive size and no faster:
// bytes_per_second (images x data bytes per second) should stay level across the arguments.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/console.h"
#include "convert/convert_program.h"
#include "convert/convert_run.h"
#include "discarding_file_system.h"
#include "pack/pack_program.h"
#include "sheet/sheet_reader.h"
#include "support/archive_builder.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"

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

// Inputs that once took gigabytes: each run reports its peak resident memory (Linux: VmHWM,
// reset before the run through /proc/self/clear_refs; 0 elsewhere) beside its time.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void ReportPeak(benchmark::State& state) { state.counters["peak_MiB"] = PeakMiB(); }

// A description of a million frames: refused while parsed.
void BM_SheetJsonOfAMillionFrames(benchmark::State& state) {
  std::string text = R"({"meta":{"image":"a.png"},"frames":{)";
  for (int i = 0; i < 1'000'000; ++i) {
    text += (i > 0 ? ",\"a_" : "\"a_") + std::to_string(i) +
            R"(.png":{"frame":{"x":0,"y":0,"w":1,"h":1},"rotated":false,"trimmed":true,)"
            R"("spriteSourceSize":{"x":0,"y":0,"w":1,"h":1},"sourceSize":{"w":1,"h":1}})";
  }
  text += "}}";
  ResetPeakMemory();
  for (auto _ : state) {
    try {
      ParseSheetJson({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } catch (const SheetError&) {
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_SheetJsonOfAMillionFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// lo.pal and hi.pal: a colour table of distinct colours.
void AddPalettes(MemoryFileSystem& fs) {
  const test_support::Bytes palette = test_support::BuildPalette(test_support::DistinctColors());
  fs.AddFile("lo.pal", palette);
  fs.AddFile("hi.pal", palette);
}

int RunQuietly(MemoryFileSystem& fs, bool pack, const std::vector<std::string>& texts) {
  std::vector<FileName> arguments;
  for (const std::string& text : texts) arguments.push_back(text);
  Console console(
      "bench", [](std::string_view) {}, [](std::string_view) {}, false);
  return pack ? RunBmp2sprite(arguments, fs, console)
              : RunSprite2bmp(arguments, fs, console, "bench");
}

// sprite2bmp --list --json of twenty archives of 4 bytes, each claiming every image there is.
void BM_ListJsonOfTwentyTinyArchives(benchmark::State& state) {
  MemoryFileSystem fs;
  std::vector<std::string> arguments = {"--list", "--json"};
  for (int i = 0; i < 20; ++i) {
    // Appended piece by piece: gcc 12 takes "a" + std::string for an overlapping copy.
    std::string name = "a";
    name += std::to_string(i);
    name += ".dat";
    arguments.push_back(name);
    fs.AddFile(arguments.back(), {0xFF, 0xFF, 0xFF, 0xFF});
  }
  ResetPeakMemory();
  for (auto _ : state) RunQuietly(fs, false, arguments);
  ReportPeak(state);
}
BENCHMARK(BM_ListJsonOfTwentyTinyArchives)->Iterations(1)->Unit(benchmark::kMillisecond);

// bmp2sprite --sheet of a sheet of two small frames whose picture claims 16,384 x 16,384
// pixels (`state.range(0)` 1) or whose description names one page 40 times (2).
void BM_SheetBombs(benchmark::State& state) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat", test_support::BuildArchive(4, 3, test_support::OnePixelImages(2)));
  AddPalettes(fs);
  RunQuietly(fs, false, {"--sheet", "a.dat", "lo.pal", "hi.pal"});
  if (state.range(0) == 1) {
    test_support::Picture small{4, 3, std::vector<Color>(12, kBackground)};
    test_support::Bytes bmp = test_support::EncodeBmp(small, 24, false);
    for (const std::size_t at : {18, 22}) bmp[at + 1] = 0x40;  // 16,384
    fs.AddFile("a.png", bmp);
  } else {
    const test_support::Bytes& json = *fs.Contents("a.json");
    std::string text(json.begin(), json.end());
    std::string pages = R"("related_multi_packs":[)";
    for (int i = 0; i < 40; ++i) pages += i > 0 ? R"(,"b.json")" : R"("b.json")";
    text.insert(text.find(R"("meta": {)") + 9, pages + "],");
    fs.AddFile("a.json", test_support::Bytes(text.begin(), text.end()));
    fs.AddFile("b.json", test_support::Bytes(json.begin(), json.end()));
  }
  ResetPeakMemory();
  for (auto _ : state) RunQuietly(fs, true, {"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"});
  ReportPeak(state);
}
BENCHMARK(BM_SheetBombs)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// sprite2bmp --sheet of the largest archive of one-pixel images: its JSON names 65,535 frames.
void BM_SheetOfEveryImage(benchmark::State& state) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat", test_support::BuildArchive(16, 16, test_support::OnePixelImages(65535)));
  AddPalettes(fs);
  ResetPeakMemory();
  for (auto _ : state) RunQuietly(fs, false, {"--sheet", "a.dat", "lo.pal", "hi.pal"});
  ReportPeak(state);
}
BENCHMARK(BM_SheetOfEveryImage)->Iterations(1)->Unit(benchmark::kMillisecond);

// bmp2sprite of a 48 x 48 PNG frame whose image data inflates to 256 MiB of zeros: refused once
// the data passes what 48 x 48 pixels need.
void BM_InflationBombFrame(benchmark::State& state) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat", test_support::BuildArchive(48, 48, test_support::OnePixelImages(1)));
  AddPalettes(fs);
  fs.AddFile("a_0.png", test_support::InflationBombPng(48, 48, std::size_t{256} << 20));
  ResetPeakMemory();
  for (auto _ : state) RunQuietly(fs, true, {"a.dat", "lo.pal", "hi.pal"});
  ReportPeak(state);
}
BENCHMARK(BM_InflationBombFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sprite2bmp

BENCHMARK_MAIN();
