// Every output but the classic form's BMP files replaces an old file only once it is whole: a
// failure half-way leaves the old file as it was and no temporary file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert/convert_program.h"
#include "pack/pack_program.h"
#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::Bytes;
using Files = std::map<FileName, Bytes>;

// Copies each file's bytes by name, so that two states of the file system can be compared after
// the programs have gone on to change it.
Files Snapshot(const MemoryFileSystem& fs) {
  Files files;
  for (const FileName& name : fs.Names()) files[name] = *fs.Contents(name);
  return files;
}

// Runs either program in this process on the given file system and returns its exit code. The
// console's two text callbacks drop what they get, so the tests judge by the code and the files
// alone.
int RunProgram(MemoryFileSystem& fs, bool pack, const std::vector<const char*>& texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  Console console(
      pack ? "bmp2sprite" : "sprite2bmp", [](std::string_view) {}, [](std::string_view) {}, false);
  return pack ? RunBmp2sprite(arguments, fs, console)
              : RunSprite2bmp(arguments, fs, console, test_support::kModule);
}

// a.dat of three images with visible pixels of a 5 x 4 frame, palettes lo.pal and hi.pal, and
// the classic form's frames a_0.bmp to a_2.bmp for bmp2sprite to pack.
MemoryFileSystem Inputs() {
  MemoryFileSystem fs;
  // Each image lies within the 5 x 4 frame; the last, 3 x 4 at column 2, reaches its right and
  // bottom edges.
  const std::vector<ArchiveImage> images = {
      {0, 0, 3, 2, {1, 2, 3, 4, 5, 6}}, {1, 1, 2, 2, {7, 8, 9, 10}}, {2, 0, 3, 4, Bytes(12, 200)}};
  fs.AddFile("a.dat"_fn, test_support::BuildArchive(5, 4, images));
  const Bytes palette = test_support::BuildPalette(test_support::DistinctColors());
  fs.AddFile("lo.pal"_fn, palette);
  fs.AddFile("hi.pal"_fn, palette);
  // The frames come from running sprite2bmp itself, so the fixture has what bmp2sprite needs. A
  // function that returns a value can't use ASSERT, hence EXPECT.
  EXPECT_EQ(RunProgram(fs, false, {"a.dat", "lo.pal", "hi.pal"}), 0);
  return fs;
}

// For each kind of output, a clean run shows what the finished files look like. The run is then
// repeated over stale copies of them with one fault set on one output, and the files left are
// compared with both states.
TEST(ReplacingOutputTest, AFailureHalfWayLeavesTheOldFileAndNoOther) {
  struct Case {
    const char* what;
    bool pack;
    std::vector<const char*> arguments;
    const char* output;  // the file whose writing fails
  };
  // The plain sheet arguments appear twice, once with a.png and once with a.json as the file that
  // fails, so each of the two outputs of one run is put to the test. The packed archive writes
  // over a.dat, which is also among the inputs.
  const Case cases[] = {
      {"PNG frame", false, {"-f", "png", "a.dat", "lo.pal", "hi.pal"}, "a_1.png"},
      {"indexed PNG frame",
       false,
       {"-f", "png", "--indexed", "a.dat", "lo.pal", "hi.pal"},
       "a_2.png"},
      {"BMP frame under -o", false, {"-o", "out/", "a.dat", "lo.pal", "hi.pal"}, "out/a_1.bmp"},
      {"BMP frame with an option",
       false,
       {"--frames", "0-2", "a.dat", "lo.pal", "hi.pal"},
       "a_0.bmp"},
      {"sheet picture", false, {"--sheet", "a.dat", "lo.pal", "hi.pal"}, "a.png"},
      {"sheet JSON", false, {"--sheet", "a.dat", "lo.pal", "hi.pal"}, "a.json"},
      {"indexed sheet", false, {"--sheet", "--indexed", "a.dat", "lo.pal", "hi.pal"}, "a.png"},
      {"sheet page", false, {"--sheet", "--max-size", "5", "a.dat", "lo.pal", "hi.pal"}, "a-1.png"},
      {"manifest", false, {"--manifest", "a.dat", "lo.pal", "hi.pal"}, "a.json"},
      {"animation", false, {"--animate", "a.dat", "lo.pal", "hi.pal"}, "a.png"},
      {"palette file", false, {"--palette-out", "x.gpl", "a.dat", "lo.pal", "hi.pal"}, "x.gpl"},
      {"packed archive", true, {"a.dat", "lo.pal", "hi.pal"}, "a.dat"},
  };
  // Both faults share one signature so that the loop can apply either; the lambdas capture
  // nothing, which lets them convert to plain function pointers. The refused rename has no use for
  // the size.
  struct Fault {
    const char* what;
    void (*inject)(MemoryFileSystem& fs, const FileName& output, std::size_t size);
  };
  const Fault faults[] = {
      {"disk full half-way", [](MemoryFileSystem& fs, const FileName& output,
                                std::size_t size) { fs.LimitWriting(output, size / 2); }},
      {"rename refused", [](MemoryFileSystem& fs, const FileName& output,
                            std::size_t) { fs.RefuseRenamingTo(output); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileName output = AsciiFileName(c.output);
    // A run without faults over no old outputs gives every file whole.
    MemoryFileSystem clean = Inputs();
    // Taken before the run, so that inputs can be told from outputs afterwards.
    const Files inputs = Snapshot(clean);
    ASSERT_EQ(RunProgram(clean, c.pack, c.arguments), 0);
    const Files whole = Snapshot(clean);
    // Guards the at() calls below, which would throw for a name that the run did not leave.
    ASSERT_TRUE(whole.count(output) != 0);
    // With two bytes or more, size / 2 is at least 1 and less than the whole, so the limit falls
    // inside the file.
    ASSERT_GT(whole.at(output).size(), 1u);
    // The old outputs: the same files, each with its last byte changed.
    Files old = inputs;
    for (const auto& [name, bytes] : whole) {
      // Inputs must stay intact or the run would fail for another reason. The output under test is
      // changed even if it is an input too, as a_0.bmp and a.dat are, so that the old file differs
      // from the new one.
      if (inputs.count(name) != 0 && name != output) continue;
      old[name] = bytes;
      // Flipping the bits of the last byte keeps the size but makes sure that the old and new
      // files differ.
      old[name].back() ^= 0xFF;
    }
    for (const Fault& fault : faults) {
      SCOPED_TRACE(fault.what);
      // Each fault starts from a fresh file system, so nothing left by the fault before can affect
      // it. The old files are added before the fault is set.
      MemoryFileSystem fs;
      for (const auto& [name, bytes] : old) fs.AddFile(name, bytes);
      fault.inject(fs, output, whole.at(output).size());
      EXPECT_EQ(RunProgram(fs, c.pack, c.arguments), 1);
      const Files after = Snapshot(fs);
      EXPECT_EQ(after.at(output), old.at(output)) << "the old file is as it was";
      for (const auto& [name, bytes] : after) {
        // `old` holds the inputs and each file of the clean run, so a name that isn't in it is a
        // leftover such as a temporary file.
        ASSERT_TRUE(old.count(name) != 0) << NameForReport(name) << " is left behind";
        // The other outputs of the run may have been replaced or not when the failure came; either
        // is fine, but a mixture is not.
        EXPECT_TRUE(bytes == old.at(name) || bytes == whole.at(name))
            << NameForReport(name) << " is neither the old file nor the whole new one";
      }
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
