// bmp2sprite over the in-memory file system: what it says on each stream, its exit code, and
// the files it leaves.
#include "pack/pack_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "convert/convert_program.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"
#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;
using test_support::EncodeBmp;
using test_support::Picture;

struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

std::vector<FileName> Arguments(std::initializer_list<const char*> texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  return arguments;
}

Ran Pack(MemoryFileSystem& fs, const std::vector<FileName>& arguments) {
  Ran ran;
  Console console(
      "bmp2sprite", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, false);
  ran.status = RunBmp2sprite(arguments, fs, console);
  return ran;
}

int Convert(MemoryFileSystem& fs, const std::vector<FileName>& arguments) {
  Console console(
      "sprite2bmp", [](std::string_view) {}, [](std::string_view) {}, false);
  return RunSprite2bmp(arguments, fs, console, test_support::kModule);
}

std::map<FileName, Bytes> Files(const MemoryFileSystem& fs) {
  std::map<FileName, Bytes> files;
  for (const FileName& name : fs.Names()) files[name] = *fs.Contents(name);
  return files;
}

// The run fails with exit 1 and "bmp2sprite: `err`" on standard error, every file as it was and
// none added.
void ExpectFailureLeavingEveryFile(MemoryFileSystem& fs, const std::vector<FileName>& arguments,
                                   const std::string& err) {
  const std::map<FileName, Bytes> before = Files(fs);
  const Ran ran = Pack(fs, arguments);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "bmp2sprite: " + err + "\n");
  EXPECT_EQ(Files(fs), before);
}

// Palettes lo.pal and hi.pal of DistinctColors(), frames a_0.bmp and a_1.bmp of 4 x 3, and an
// archive a.dat for them to replace.
MemoryFileSystem TwoFrames() {
  MemoryFileSystem fs;
  const ColorTable colors = test_support::DistinctColors();
  fs.AddFile("lo.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("hi.pal"_fn, test_support::BuildPalette(colors));
  Picture frame{4, 3, std::vector<Color>(12, colors[200])};
  fs.AddFile("a_0.bmp"_fn, EncodeBmp(frame, 24, false));
  frame.pixels[5] = MakeColor(1, 2, 3);  // in no palette
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(frame, 24, false));
  fs.AddFile("a.dat"_fn, test_support::BuildArchive(4, 3, test_support::OnePixelImages(2)));
  return fs;
}

// The sheet that sprite2bmp --sheet writes of an archive that bmp2sprite wrote packs, through
// both programs' command lines, to that very archive.
TEST(Bmp2spriteProgramTest, PacksTheSheetThatSprite2bmpWrote) {
  MemoryFileSystem fs = TwoFrames();
  Picture edited{4, 3, std::vector<Color>(12, kBackground)};
  edited.pixels[5] = test_support::DistinctColors()[7];
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(edited, 24, false));
  ASSERT_EQ(Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal"})).status, 0);
  const Bytes packed = *fs.Contents("a.dat"_fn);
  ASSERT_EQ(Convert(fs, Arguments({"--sheet", "a.dat", "lo.pal", "hi.pal"})), 0);
  fs.Remove("a.dat"_fn);
  const Ran ran = Pack(fs, Arguments({"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  ASSERT_NE(fs.Contents("a.dat"_fn), nullptr);
  EXPECT_EQ(*fs.Contents("a.dat"_fn), packed);
}

TEST(Bmp2spriteProgramTest, UsageErrorsOpenNothing) {
  struct Case {
    std::vector<FileName> arguments;
    const char* message;
  };
  const Case cases[] = {
      {Arguments({}), "missing ARCHIVE, PALETTE1 and PALETTE2"},
      {Arguments({"a.dat", "lo.pal"}), "missing PALETTE2"},
      {Arguments({"--colours", "a.dat", "lo.pal", "hi.pal"}), "--colours"},
      {Arguments({"-i", "in", "a.dat", "lo.pal", "hi.pal", "a_0.bmp"}),
       "--input finds the frames itself: give no FRAME with it"},
      {Arguments({"a.dat", "lo.pal", "hi.pal", "-i"}), "--input"},
      {Arguments({"-i", "", "a.dat", "lo.pal", "hi.pal"}), "--input: DIR is empty"},
      {Arguments({"a.dat", "", "hi.pal"}), "must not be empty"},
      {Arguments({"--frames", "3-1", "a.dat", "lo.pal", "hi.pal"}), "--frames: "},
      {Arguments({"--frames", "0", "a.dat", "lo.pal", "hi.pal", "a_0.bmp"}),
       "--frames takes the frames it names from STEM_N files: give no FRAME with it"},
      {Arguments({"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal", "a_0.bmp"}),
       "--sheet takes the frames from the sheet: give no FRAME, --input or --frames with it"},
      {Arguments({"--sheet", "a.json", "-i", "in", "a.dat", "lo.pal", "hi.pal"}),
       "--sheet takes the frames from the sheet: give no FRAME, --input or --frames with it"},
      {Arguments({"--sheet", "", "a.dat", "lo.pal", "hi.pal"}), "--sheet: STEM.json is empty"},
      {Arguments({"--sheet", "a.json", "--frames", "0", "a.dat", "lo.pal", "hi.pal"}),
       "--sheet takes the frames from the sheet: give no FRAME, --input or --frames with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryFileSystem fs = TwoFrames();
    const Ran ran = Pack(fs, c.arguments);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.rfind("bmp2sprite: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("\nTry 'bmp2sprite --help'.\n"), std::string::npos) << ran.err;
    EXPECT_TRUE(fs.Log().empty());
  }
}

TEST(Bmp2spriteProgramTest, HelpVersionAndOptionsAnywhereBeforeDashDash) {
  MemoryFileSystem fs = TwoFrames();
  Ran ran = Pack(fs, Arguments({"--help"}));
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.rfind("Usage: bmp2sprite [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]\n", 0),
            0u)
      << ran.out;
  for (const char* option :
       {"--input DIR", "--nearest", "--strict", "--alpha-threshold N", "--version"}) {
    EXPECT_NE(ran.out.find(option), std::string::npos) << option;
  }
  ran = Pack(fs, Arguments({"--version"}));
  EXPECT_EQ(ran.out, "bmp2sprite " SPRITE2BMP_VERSION "\n");
  EXPECT_TRUE(fs.Log().empty());

  // As ever, an option may follow the operands; after "--" it is a name.
  ran = Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal", "--nearest", "-q"}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err,
            "bmp2sprite: warning: a_1.bmp: --nearest changed 1 of 12 covered pixels, by a "
            "distance of up to 179 (64 or more is far from every entry): the palettes may be "
            "wrong or in the wrong order\n");
  ran = Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal", "--", "--nearest"}));
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "bmp2sprite: cannot open frame '--nearest': no such file\n");
}

// Each failure: exit 1, one line on standard error that says what failed and why, every file as
// it was and none added.
TEST(Bmp2spriteProgramTest, FailuresSayWhyAndLeaveEveryFileAsItWas) {
  struct Case {
    std::function<void(MemoryFileSystem&)> setup;
    std::vector<FileName> arguments;
    std::string err;
  };
  const std::vector<FileName> plain = Arguments({"a.dat", "lo.pal", "hi.pal"});
  const std::vector<FileName> nearest = Arguments({"--nearest", "a.dat", "lo.pal", "hi.pal"});
  const Case cases[] = {
      {[](MemoryFileSystem& fs) { fs.Remove("lo.pal"_fn); }, plain,
       "cannot open palette 'lo.pal': no such file"},
      {[](MemoryFileSystem& fs) { fs.RefuseOpening("hi.pal"_fn); }, plain,
       "cannot open palette 'hi.pal': held"},
      {[](MemoryFileSystem&) {}, Arguments({"a.dat", "lo.pal", "hi.pal", "a_0.bmp", "b.bmp"}),
       "cannot open frame 'b.bmp': no such file"},
      {[](MemoryFileSystem&) {}, plain,
       "a_1.bmp: pixel (1, 1) has the colour #010203, which no palette entry has (--nearest "
       "takes the nearest entry)"},
      {[](MemoryFileSystem& fs) { fs.RefuseTemporaryBeside("a.dat"_fn); }, nearest,
       "cannot create a new file beside 'a.dat': refused; 'a.dat' is unchanged"},
      {[](MemoryFileSystem& fs) { fs.SetFreeSpace(20); }, nearest,
       "cannot write the new 'a.dat': disk full; 'a.dat' is unchanged"},
      {[](MemoryFileSystem& fs) { fs.RefuseRenamingTo("a.dat"_fn); }, nearest,
       "cannot replace 'a.dat': refused; 'a.dat' is unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    MemoryFileSystem fs = TwoFrames();
    c.setup(fs);
    ExpectFailureLeavingEveryFile(fs, c.arguments, c.err);
  }
}

// The walk: palettes, an archive of four frames of 4 x 3 and the four BMP files sprite2bmp
// wrote for it; what a user starts from.
MemoryFileSystem Walk() {
  MemoryFileSystem fs;
  const ColorTable colors = test_support::DistinctColors();
  fs.AddFile("walk-low.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("walk-high.pal"_fn, test_support::BuildPalette(colors));
  fs.AddFile("walk.dat"_fn, test_support::BuildArchive(4, 3, test_support::OnePixelImages(4)));
  EXPECT_EQ(Convert(fs, Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"})), 0);
  return fs;
}

void Rename(MemoryFileSystem& fs, const FileName& from, const FileName& to) {
  fs.AddFile(to, *fs.Contents(from));
  fs.Remove(from);
}

// The mistakes users make, in their own command lines: each refused with exit 1 and one line
// that says what was seen and what to type, every file as it was and none added.
TEST(Bmp2spriteProgramTest, MistakesAreRefusedBeforeAnyFileIsLost) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setup;
    std::vector<FileName> arguments;
    std::string err;
  };
  const auto none = [](MemoryFileSystem&) {};
  const std::string order = " (the order is bmp2sprite ARCHIVE PALETTE1 PALETTE2)";
  const std::string listed =
      " comes after it; nothing written (number the frames without a gap, or list them: "
      "bmp2sprite ARCHIVE PALETTE1 PALETTE2 FRAME...)";
  const Case cases[] = {
      {"sprite2bmp's order", none, Arguments({"walk-low.pal", "walk-high.pal", "walk.dat"}),
       "'walk-low.pal' is not an image archive (2,058 bytes, the size of a palette file); "
       "nothing written (the order is bmp2sprite ARCHIVE PALETTE1 PALETTE2; to replace this "
       "file, remove it first)"},
      {"a text file as the archive",
       [](MemoryFileSystem& fs) { fs.AddFile("scores.dat"_fn, Bytes(31, 'h')); },
       Arguments({"scores.dat", "walk-low.pal", "walk-high.pal"}),
       "'scores.dat' is not an image archive (31 bytes; its header announces 26,728 images); "
       "nothing written (the order is bmp2sprite ARCHIVE PALETTE1 PALETTE2; to replace this "
       "file, remove it first)"},
      {"the archive as a palette too", none, Arguments({"walk.dat", "./walk.dat", "walk-high.pal"}),
       "'walk.dat' is given both as the archive and as a palette; nothing written" + order},
      {"a palette of another size",
       [](MemoryFileSystem& fs) { fs.AddFile("notes"_fn, Bytes(5, 'x')); },
       Arguments({"walk.dat", "walk-low.pal", "notes"}),
       "palette 'notes' is 5 bytes long, not 2,058: no palette file; nothing written" + order},
      {"a frame renamed",
       [](MemoryFileSystem& fs) { Rename(fs, "walk_1.bmp"_fn, "walk_1-wip.bmp"_fn); },
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"}),
       "frame 1 is missing (neither walk_1.bmp nor walk_1.png), but walk_2.bmp" + listed},
      {"an edited PNG beside its BMP",
       [](MemoryFileSystem& fs) {
         const ColorTable colors = test_support::DistinctColors();
         fs.AddFile("walk_2.png"_fn,
                    test_support::EncodePng(Picture{4, 3, std::vector<Color>(12, colors[5])},
                                            test_support::PngForm::kRgb));
       },
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"}),
       "frame 2 is both walk_2.bmp and walk_2.png, whose pixels differ (walk_2.png is the "
       "newer); nothing written (remove the one not meant, or list the frames: bmp2sprite "
       "ARCHIVE PALETTE1 PALETTE2 FRAME...)"},
      {"an edited BMP beside the PNG of the first conversion",
       [](MemoryFileSystem& fs) {
         fs.AddFile("walk_2.png"_fn, *fs.Contents("walk_2.bmp"_fn));
         const ColorTable colors = test_support::DistinctColors();
         fs.AddFile("walk_2.bmp"_fn,
                    EncodeBmp(Picture{4, 3, std::vector<Color>(12, colors[5])}, 24, false));
         fs.SetModificationTime("walk_2.png"_fn, 1);
       },
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"}),
       "frame 2 is both walk_2.bmp and walk_2.png, whose pixels differ (walk_2.bmp is the "
       "newer); nothing written (remove the one not meant, or list the frames: bmp2sprite "
       "ARCHIVE PALETTE1 PALETTE2 FRAME...)"},
      {"half-transparent pixels",
       [](MemoryFileSystem& fs) {
         Picture picture;
         std::string error;
         ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("walk_1.bmp"_fn), picture, error));
         std::vector<std::uint8_t> alphas(12, 255);
         alphas[6] = alphas[9] = 128;
         fs.Remove("walk_1.bmp"_fn);
         fs.AddFile("walk_1.png"_fn,
                    test_support::EncodePng(picture, test_support::PngForm::kRgba, alphas));
       },
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"}),
       "walk_1.png: 2 pixels are half-transparent, the first at (2, 1) (alpha 1 to 254); nothing "
       "written (--alpha-threshold N: alpha below N uncovered, the rest opaque)"},
      {"--frames with no archive to keep frames of",
       [](MemoryFileSystem& fs) { fs.Remove("walk.dat"_fn); },
       Arguments({"--frames", "1", "-i", "in", "walk.dat", "walk-low.pal", "walk-high.pal"}),
       "--frames keeps the other frames of 'walk.dat', which is missing or empty; nothing "
       "written (to pack every frame: bmp2sprite -i DIR ARCHIVE PALETTE1 PALETTE2)"},
      {"--frames choosing a frame without a file",
       [](MemoryFileSystem& fs) { fs.Remove("walk_2.bmp"_fn); },
       Arguments({"--frames", "1-2", "walk.dat", "walk-low.pal", "walk-high.pal"}),
       "frame 2 is chosen by --frames, but neither walk_2.bmp nor walk_2.png can be opened; "
       "nothing written"},
      {"--nearest --strict with a wrong palette",
       [](MemoryFileSystem& fs) {
         ColorTable other = test_support::DistinctColors();
         for (Color& color : other) color ^= 0x80'8080;
         fs.AddFile("other.pal"_fn, test_support::BuildPalette(other));
       },
       Arguments({"--nearest", "--strict", "walk.dat", "other.pal", "walk-high.pal"}),
       "--strict: walk_0.bmp: --nearest would change 1 of 1 covered pixel, by a distance of up "
       "to 187 (a fifth or more of them; 64 or more is far from every entry): the palettes may "
       "be wrong or in the wrong order; nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Walk();
    c.setup(fs);
    ExpectFailureLeavingEveryFile(fs, c.arguments, c.err);
  }
}

// A --frames number past the archive's last image is a usage error that names the count; the
// archive is the only file read.
TEST(Bmp2spriteProgramTest, FramesPastTheLastImageNameTheCount) {
  MemoryFileSystem fs = Walk();
  const std::map<FileName, Bytes> before = Files(fs);
  const Ran ran =
      Pack(fs, Arguments({"--frames", "2,4-", "walk.dat", "walk-low.pal", "walk-high.pal"}));
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err,
            "bmp2sprite: --frames: image 4 is past the last image of 'walk.dat', which has 4 "
            "images (0-3); nothing written\nTry 'bmp2sprite --help'.\n");
  EXPECT_EQ(Files(fs), before);
}

// --nearest says per frame what it changed; where that is much, a warning that -q leaves, and
// with --strict a refusal.
TEST(Bmp2spriteProgramTest, NearestSaysWhatItChangedWarnsWhereThatIsMuchAndStrictRefuses) {
  const ColorTable colors = test_support::DistinctColors();
  const Color step = colors[9] ^ 0x00'0001;  // one step from entry 9
  const Color far = MakeColor(1, 2, 3);      // 179 from every entry
  const std::string wrong = ": the palettes may be wrong or in the wrong order";
  struct Case {
    const char* what;
    std::vector<std::size_t> changed;  // pixels of a_1.bmp (else entry 9) of the colour below
    Color color;
    std::string report;  // a_1.bmp's line, after "--nearest changed "
    bool large;
  };
  const Case cases[] = {
      {"a pixel one step off",
       {5},
       step,
       "1 of 12 covered pixels, by a distance of up to 1",
       false},
      {"a fifth of the pixels",
       {0, 5, 11},
       step,
       "3 of 12 covered pixels, by a distance of up to 1 (a fifth or more of them)" + wrong,
       true},
      {"a colour far from every entry",
       {5},
       far,
       "1 of 12 covered pixels, by a distance of up to 179 (64 or more is far from every entry)" +
           wrong,
       true},
  };
  const std::vector<FileName> nearest = Arguments({"--nearest", "a.dat", "lo.pal", "hi.pal"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = TwoFrames();
    Picture frame{4, 3, std::vector<Color>(12, colors[9])};
    for (const std::size_t i : c.changed) frame.pixels[i] = c.color;
    fs.AddFile("a_1.bmp"_fn, EncodeBmp(frame, 24, false));
    const std::string line = std::string("bmp2sprite: ") + (c.large ? "warning: " : "") +
                             "a_1.bmp: --nearest changed " + c.report + "\n";
    const std::size_t count = c.changed.size();
    const std::string total = "bmp2sprite: --nearest changed " + std::to_string(count) +
                              (count == 1 ? " pixel\n" : " pixels\n");

    Ran ran = Pack(fs, nearest);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err.rfind(line + total + "bmp2sprite: a.dat: 2 frames of 4 x 3, ", 0), 0u)
        << ran.err;
    std::vector<FileName> quiet = nearest;
    quiet.insert(quiet.begin(), "-q"_fn);
    ran = Pack(fs, quiet);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, c.large ? line : "");

    std::vector<FileName> strict = nearest;
    strict.insert(strict.begin(), "--strict"_fn);
    if (c.large) {
      ExpectFailureLeavingEveryFile(
          fs, strict,
          "--strict: a_1.bmp: --nearest would change " + c.report + "; nothing written");
    } else {
      EXPECT_EQ(Pack(fs, strict).status, 0);
    }
  }
}

// Their neighbours that are no mistake pack, and one line says what was written.
TEST(Bmp2spriteProgramTest, SaysWhatItWroteUnlessQuiet) {
  const std::vector<FileName> walk = Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"});
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setup;
    std::string was;  // after "was N bytes, 4 frames"; "a new file" where there was none
  };
  const Case cases[] = {
      {"the same frames", [](MemoryFileSystem&) {}, ""},
      {"the last frame removed", [](MemoryFileSystem& fs) { fs.Remove("walk_3.bmp"_fn); },
       ": 1 fewer now"},
      {"a PNG beside its BMP with the same pixels",
       [](MemoryFileSystem& fs) {
         Picture picture;
         std::string error;
         ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("walk_1.bmp"_fn), picture, error)) << error;
         fs.AddFile("walk_1.png"_fn,
                    test_support::EncodePng(picture, test_support::PngForm::kRgba));
       },
       ""},
      {"an empty file to write into", [](MemoryFileSystem& fs) { fs.AddFile("walk.dat"_fn, {}); },
       "a new file"},
      {"no archive yet", [](MemoryFileSystem& fs) { fs.Remove("walk.dat"_fn); }, "a new file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Walk();
    const std::string old =
        "was " + std::to_string(fs.Contents("walk.dat"_fn)->size()) + " bytes, 4 frames";
    c.setup(fs);
    const std::string frames = fs.Contents("walk_3.bmp"_fn) ? "4 frames" : "3 frames";
    Ran ran = Pack(fs, walk);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "bmp2sprite: walk.dat: " + frames + " of 4 x 3, " +
                           std::to_string(fs.Contents("walk.dat"_fn)->size()) + " bytes (" +
                           (c.was == "a new file" ? c.was : old + c.was) + ")\n");
    std::vector<FileName> quiet = walk;
    quiet.insert(quiet.begin(), "-q"_fn);
    ran = Pack(fs, quiet);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
  }
}

// Whatever folder sprite2bmp -o writes the frames into, bmp2sprite -i reads exactly those files
// from it: the two programs share one rule for names.
TEST(Bmp2spriteProgramTest, InputFolderNamesAreTheNamesSprite2bmpWrites) {
  const char* const folders[] = {"d:", "a b\\", "x/y", "x/y/", "out.d", "."};
  const char* const archives[] = {"pack.dat", "data/walk.v2.dat", "c:old\\a.b.c", "noext"};
  for (const char* folder : folders) {
    for (const char* archive : archives) {
      SCOPED_TRACE(std::string(folder) + " " + archive);
      MemoryFileSystem fs =
          test_support::InMemory(test_support::BuildArchive(3, 2, test_support::OnePixelImages(3)));
      fs.AddFile(AsciiFileName(archive), *fs.Contents("a.dat"_fn));
      ASSERT_EQ(Convert(fs, Arguments({"-o", folder, archive, "p", "p"})), 0);
      std::vector<std::string> written;
      for (const std::string& entry : fs.Log()) {
        if (entry.rfind("create ", 0) == 0) {
          written.push_back(test_support::WithoutTemporarySuffix(entry.substr(7)));
        }
      }
      ASSERT_EQ(written.size(), 3u);
      const std::size_t log_before = fs.Log().size();
      const Ran ran = Pack(fs, Arguments({"-i", folder, archive, "p", "p"}));
      EXPECT_EQ(ran.status, 0) << ran.err;
      // Of the names it tried, those of files there: the frames it read.
      std::vector<std::string> read;
      for (std::size_t i = log_before; i < fs.Log().size(); ++i) {
        const std::string& entry = fs.Log()[i];
        const FileName name = AsciiFileName(entry.substr(std::min<std::size_t>(entry.size(), 5)));
        if (entry.rfind("open ", 0) == 0 && fs.Contents(name) != nullptr && name != "p"_fn &&
            name != AsciiFileName(archive)) {
          read.push_back(entry.substr(5));
        }
      }
      EXPECT_EQ(read, written);
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
