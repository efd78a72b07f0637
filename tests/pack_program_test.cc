// bmp2sprite over the in-memory file system: what it says on each stream, its exit code, and
// the files it leaves.
#include "pack/pack_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "convert/convert_program.h"
#include "engine/output_name.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"
#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/png_reader.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;
using test_support::EncodeBmp;
using test_support::Picture;

// What one run printed on each stream and its exit code. The status starts at -1, which is none of
// the codes 0, 1 and 2 that the tests expect.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Builds a command line as the programs' entry functions take it, without a program name in front.
// The texts must be ASCII.
std::vector<FileName> Arguments(std::initializer_list<const char*> texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  return arguments;
}

// Runs bmp2sprite in this process, with a console whose two callbacks append to the result's
// strings. The file system is taken by reference, so what one run writes is there for the next.
Ran Pack(MemoryFileSystem& fs, const std::vector<FileName>& arguments) {
  Ran ran;
  Console console(
      "bmp2sprite", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, false);
  ran.status = RunBmp2sprite(arguments, fs, console);
  return ran;
}

// Runs sprite2bmp in the same way but drops what it prints, leaving the exit code. A test that
// needs its messages builds a console of its own.
int Convert(MemoryFileSystem& fs, const std::vector<FileName>& arguments) {
  Console console(
      "sprite2bmp", [](std::string_view) {}, [](std::string_view) {}, false);
  return RunSprite2bmp(arguments, fs, console, test_support::kModule);
}

// Copies the bytes of every file, so a later run on the same file system cannot change the
// snapshot. Comparing two snapshots finds changed, removed and added files alike.
std::map<FileName, Bytes> Files(const MemoryFileSystem& fs) {
  std::map<FileName, Bytes> files;
  for (const FileName& name : fs.Names()) files[name] = *fs.Contents(name);
  return files;
}

// The run fails with exit 1 and "bmp2sprite: `err`" on standard error, every file as it was and
// none added.
void ExpectFailureLeavingEveryFile(MemoryFileSystem& fs, const std::vector<FileName>& arguments,
                                   const std::string& err) {
  // The snapshot is taken here, after the caller has prepared its files, so a file that the caller
  // removed or damaged counts as the state to keep. The error text is compared whole: a second
  // line on standard error would fail the test unless `err` holds it, with its own program prefix.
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
  // Index 5 is pixel (1, 1) in a frame 4 wide, since 1 * 4 + 1 = 5. Because of this colour a plain
  // pack of these files fails, so tests that need success either pass --nearest or put another
  // a_1.bmp in its place.
  frame.pixels[5] = MakeColor(1, 2, 3);  // in no palette
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(frame, 24, false));
  // Two images for two frame files: the counts must agree, or a pack would stop at the missing or
  // added frames before it reached what a test is after.
  fs.AddFile("a.dat"_fn, test_support::BuildArchive(4, 3, test_support::OnePixelImages(2)));
  return fs;
}

// The sheet that sprite2bmp --sheet writes of an archive that bmp2sprite wrote packs, through
// both programs' command lines, to that very archive.
TEST(Bmp2spriteProgramTest, PacksTheSheetThatSprite2bmpWrote) {
  MemoryFileSystem fs = TwoFrames();
  // Replaces the frame that has the unknown colour with one covered pixel on background, so that
  // the pack needs no --nearest.
  Picture edited{4, 3, std::vector<Color>(12, kBackground)};
  edited.pixels[5] = test_support::DistinctColors()[7];
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(edited, 24, false));
  ASSERT_EQ(Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal"})).status, 0);
  // Copied before the archive is removed below, since this is what the result is held against.
  const Bytes packed = *fs.Contents("a.dat"_fn);
  ASSERT_EQ(Convert(fs, Arguments({"--sheet", "a.dat", "lo.pal", "hi.pal"})), 0);
  // With the old archive gone, every byte of the new one has to come from the sheet and the
  // palettes, not from frames kept out of the old file.
  fs.Remove("a.dat"_fn);
  const Ran ran = Pack(fs, Arguments({"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  ASSERT_NE(fs.Contents("a.dat"_fn), nullptr);
  EXPECT_EQ(*fs.Contents("a.dat"_fn), packed);
}

// A sprite grown on the sheet beyond its trimmed box, through both programs' command lines:
// on the sheet of whole frames it packs and comes back; on the trimmed sheet the same growth
// lies outside every box and is refused with every file as it was.
TEST(Bmp2spriteProgramTest, ASpriteGrownOnAWholeFrameSheetPacksAndOnATrimmedOneIsRefused) {
  const ColorTable colors = test_support::DistinctColors();
  MemoryFileSystem fs = TwoFrames();
  Picture one_pixel{4, 3, std::vector<Color>(12, kBackground)};
  one_pixel.pixels[5] = colors[7];  // (1, 1): the trimmed box of frame 1
  fs.AddFile("a_1.bmp"_fn, EncodeBmp(one_pixel, 24, false));
  ASSERT_EQ(Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal"})).status, 0);
  const Bytes packed = *fs.Contents("a.dat"_fn);
  // Without the frame files, an a_1.bmp found at the end can only be the one that the last
  // conversion wrote.
  fs.Remove("a_0.bmp"_fn);
  fs.Remove("a_1.bmp"_fn);
  Picture grown = one_pixel;
  grown.pixels[2 * 4 + 3] = colors[9];  // (3, 2): two right of and one below the box

  // Frame 1's box on the sheet, and the sheet's picture as a Picture.
  const auto frame_box = [](const MemoryFileSystem& files) {
    // Returns two rectangles: first where the frame's cell lies on the sheet, then which part of
    // the whole frame that cell shows. The pair holds copies, so it outlives the parsed document.
    // Entries are keyed by a PNG name even though the frames began as BMP files.
    const Bytes& text = *files.Contents("a.json"_fn);
    const nlohmann::json entry =
        nlohmann::json::parse(text.begin(), text.end())["frames"]["a_1.png"];
    return std::pair{entry["frame"], entry["spriteSourceSize"]};
  };
  // A Picture has no alpha, so pixels with alpha 0 are turned into the background colour. Without
  // that step their stored colour would be taken for a covered pixel once the sheet is encoded
  // again.
  const auto sheet_of = [](const MemoryFileSystem& files) {
    test_support::PngPicture png;
    std::string error;
    EXPECT_TRUE(test_support::ReadPng(*files.Contents("a.png"_fn), png, error)) << error;
    for (std::size_t i = 0; i < png.alpha.size(); ++i) {
      if (png.alpha[i] == 0) png.colors.pixels[i] = kBackground;
    }
    return png.colors;
  };

  ASSERT_EQ(Convert(fs, Arguments({"--sheet", "--whole-frames", "a.dat", "lo.pal", "hi.pal"})), 0);
  const auto [cell, whole] = frame_box(fs);
  // The cell starts at the frame's origin and has its full size, so a position in the frame is the
  // same position inside the cell. That is what lets the next step paint at (3, 2).
  EXPECT_EQ(whole, (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 4}, {"h", 3}}));
  Picture sheet = sheet_of(fs);
  // Frame position (3, 2) becomes column x + 3 and row y + 2 of the sheet, for a cell at (x, y).
  // The row is multiplied by the width of the sheet, not of the frame.
  sheet.pixels[static_cast<std::size_t>((cell["y"].get<int>() + 2) * sheet.width +
                                        cell["x"].get<int>() + 3)] = colors[9];
  fs.AddFile("a.png"_fn, test_support::EncodePng(sheet, test_support::PngForm::kRgba));
  const Ran ran = Pack(fs, Arguments({"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"}));
  ASSERT_EQ(ran.status, 0) << ran.err;
  // Goes back through the archive to a BMP file, so that the comparison covers what was really
  // packed and not just the exit code.
  ASSERT_EQ(Convert(fs, Arguments({"a.dat", "lo.pal", "hi.pal"})), 0);
  Picture back;
  std::string error;
  ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("a_1.bmp"_fn), back, error)) << error;
  EXPECT_EQ(back, grown);

  // The second half starts from new files but the same packed archive, so the growth painted on
  // the whole-frame sheet cannot leak into it.
  MemoryFileSystem trimmed = TwoFrames();
  trimmed.AddFile("a.dat"_fn, packed);
  trimmed.Remove("a_0.bmp"_fn);
  trimmed.Remove("a_1.bmp"_fn);
  ASSERT_EQ(Convert(trimmed, Arguments({"--sheet", "a.dat", "lo.pal", "hi.pal"})), 0);
  const auto [cut, place] = frame_box(trimmed);
  ASSERT_EQ(place, (nlohmann::json{{"x", 1}, {"y", 1}, {"w", 1}, {"h", 1}}));
  const Picture before = sheet_of(trimmed);
  // The trimmed cell is the single pixel (1, 1) of the frame. Frame position (3, 2) is therefore 2
  // columns right of and 1 row below the cell's own corner.
  const int x = cut["x"].get<int>() + 2;
  const int y = cut["y"].get<int>() + 1;
  // The trimmed sheet may be too small to hold the new pixel, so the picture is enlarged where
  // needed. For example, a sheet 2 pixels wide with x = 2 becomes 3 wide.
  Picture edited{std::max(before.width, x + 1), std::max(before.height, y + 1), {}};
  // The added area is background, which does not count as covered. The message can then speak of
  // exactly one stray pixel.
  edited.pixels.assign(static_cast<std::size_t>(edited.width * edited.height), kBackground);
  for (int row = 0; row < before.height; ++row) {
    for (int column = 0; column < before.width; ++column) {
      // Copied pixel by pixel because the two pictures can differ in width, so the same position
      // has a different index in each.
      edited.pixels[static_cast<std::size_t>(row * edited.width + column)] = before.At(column, row);
    }
  }
  edited.pixels[static_cast<std::size_t>(y * edited.width + x)] = colors[9];
  trimmed.AddFile("a.png"_fn, test_support::EncodePng(edited, test_support::PngForm::kRgba));
  ExpectFailureLeavingEveryFile(
      trimmed, Arguments({"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"}),
      "a.png: 1 covered pixel lies outside every frame's box, the first at (" + std::to_string(x) +
          ", " + std::to_string(y) +
          ") near frame \"a_1.png\"; nothing written (packing takes only each frame's box: to "
          "grow a sprite on the sheet, write it with sprite2bmp --sheet --whole-frames, whose "
          "cells are whole frames, and paint inside its cell)");
}

TEST(Bmp2spriteProgramTest, UsageErrorsOpenNothing) {
  // The message is a part of the expected error text, not the whole of it. Some cases give just
  // the option's name.
  struct Case {
    std::vector<FileName> arguments;
    const char* message;
  };
  // These mistakes show on the command line alone, without a look at any file: too few operands,
  // an unknown option, an option without its value, an empty name, a range that runs backwards,
  // and choices of frames that exclude each other. A --frames number that is too high is not among
  // them, since it takes the archive to notice it.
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
    // Finding the prefix at position 0 means that the output starts with it. The other two checks
    // look for their text anywhere.
    EXPECT_EQ(ran.err.rfind("bmp2sprite: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("\nTry 'bmp2sprite --help'.\n"), std::string::npos) << ran.err;
    // Filling the file system in TwoFrames leaves no log entries, so an entry here would come from
    // the run.
    EXPECT_TRUE(fs.Log().empty());
  }
}

// Every pair that excludes each other, in either order: a usage error (exit 2) that names both,
// with nothing opened.
TEST(Bmp2spriteProgramTest, OptionsThatExcludeEachOtherAreRefusedNamingBoth) {
  struct Case {
    std::vector<const char*> first;  // an option and its value, or FRAME operands
    std::vector<const char*> second;
  };
  const Case cases[] = {
      {{"--sheet", "a.json"}, {"a_0.bmp"}},       {{"--sheet", "a.json"}, {"--input", "in"}},
      {{"--sheet", "a.json"}, {"--frames", "0"}}, {{"--input", "in"}, {"a_0.bmp"}},
      {{"--frames", "0"}, {"a_0.bmp"}},
  };
  for (const Case& c : cases) {
    // Gives the word by which the error must name this part: the option itself, or FRAME for
    // operands. A leading dash tells them apart. The loop below uses the same answer to sort the
    // texts.
    const auto named = [](const std::vector<const char*>& part) {
      return part.front()[0] == '-' ? std::string(part.front()) : std::string("FRAME");
    };
    SCOPED_TRACE(named(c.first) + " with " + named(c.second));
    // Swapping changes the command line where both parts are options. Where one part is a FRAME
    // operand, both rounds give the same line, because a frame can stand nowhere but after the
    // archive and palettes.
    for (const bool swapped : {false, true}) {
      // Options may stand anywhere; FRAME operands follow the three others.
      std::vector<FileName> options;
      std::vector<FileName> frames;
      for (const auto* part : {swapped ? &c.second : &c.first, swapped ? &c.first : &c.second}) {
        for (const char* text : *part) {
          (named(*part) == "FRAME" ? frames : options).push_back(AsciiFileName(text));
        }
      }
      // Options come first, then the three fixed operands, then frames. If a frame came earlier it
      // would be taken for the archive or a palette, and the case would test something else.
      std::vector<FileName> arguments = options;
      for (const char* text : {"a.dat", "lo.pal", "hi.pal"})
        arguments.push_back(AsciiFileName(text));
      arguments.insert(arguments.end(), frames.begin(), frames.end());
      MemoryFileSystem fs = TwoFrames();
      const Ran ran = Pack(fs, arguments);
      EXPECT_EQ(ran.status, 2);
      EXPECT_NE(ran.err.find(named(c.first)), std::string::npos) << ran.err;
      EXPECT_NE(ran.err.find(named(c.second)), std::string::npos) << ran.err;
      EXPECT_TRUE(fs.Log().empty()) << "opened or wrote a file";
    }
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
    // Looks for the options together with the names of their values, so a help text that drops a
    // placeholder fails as well.
    EXPECT_NE(ran.out.find(option), std::string::npos) << option;
  }
  ran = Pack(fs, Arguments({"--version"}));
  EXPECT_EQ(ran.out, "bmp2sprite " SPRITE2BMP_VERSION "\n");
  EXPECT_TRUE(fs.Log().empty());

  // As ever, an option may follow the operands; after "--" it is a name.
  ran = Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal", "--nearest", "-q"}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The run is quiet, and yet the warning stays: -q silences the report of what was written, not
  // doubts about the palettes. One pixel of twelve is a small share, so it is the distance of 179
  // that calls for the warning.
  EXPECT_EQ(ran.err,
            "bmp2sprite: warning: a_1.bmp: --nearest changed 1 of 12 covered pixels, by a "
            "distance of up to 179 (64 or more is far from every entry): the palettes may be "
            "wrong or in the wrong order\n");
  // After the double dash, --nearest is the first of two FRAME names. The error about a frame file
  // of that name proves that it was not read as an option. The status is 1, not 2, because the
  // command line itself is valid.
  ran = Pack(fs, Arguments({"a.dat", "lo.pal", "hi.pal", "--", "--nearest", "a_1.bmp"}));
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
  // The frame a_1.bmp has a colour in no palette, so a plain run ends with that message. The cases
  // about creating, writing and replacing the archive need --nearest to get as far as the output.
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
    // Runs before the check takes its snapshot, so a palette that a case removes here is not
    // counted as a file lost by the program.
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
  // An EXPECT, because ASSERT macros return without a value and so do not compile in a function
  // that returns one.
  EXPECT_EQ(Convert(fs, Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"})), 0);
  return fs;
}

// Moves a file by adding it under the new name and removing the old one. The source must exist,
// and the two names must differ, or the file itself would be removed.
void Rename(MemoryFileSystem& fs, const FileName& from, const FileName& to) {
  fs.AddFile(to, *fs.Contents(from));
  fs.Remove(from);
}

// The mistakes users make, in their own command lines: each refused with exit 1 and one line
// that says what was seen and what to type, every file as it was and none added.
TEST(Bmp2spriteProgramTest, MistakesAreRefusedBeforeAnyFileIsLost) {
  struct Case {
    const char* what;
    // Turns the good files of Walk into the mistake. It works on a file system made for that case,
    // so no case sees another's damage.
    std::function<void(MemoryFileSystem&)> setup;
    std::vector<FileName> arguments;
    std::string err;
  };
  const auto none = [](MemoryFileSystem&) {};
  // The hint that two of the messages below end with. The two about a file that is no archive
  // carry a longer form of it, which also tells how to replace the file.
  const std::string order = " (the order is bmp2sprite ARCHIVE PALETTE1 PALETTE2)";
  const ColorTable colors = test_support::DistinctColors();
  // Frame n drawn in entry 5, with `unknown` colours that no entry has at its first pixels.
  const auto frame = [&](std::size_t unknown) {
    // With 0 unknown pixels every pixel has an entry in the usual palettes. The count must not
    // exceed 12, the number of pixels in the frame.
    Picture picture{4, 3, std::vector<Color>(12, colors[5])};
    for (std::size_t i = 0; i < unknown; ++i) picture.pixels[i] = MakeColor(1, 2, 3);
    return EncodeBmp(picture, 24, false);
  };
  const auto walk = Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"});
  // Some numbers in the messages follow from the files. The text file is filled with the letter h,
  // byte 104, so a count of two such bytes reads 104 * 256 + 104 = 26,728 images. Every message is
  // matched in full, thousands separators and singular or plural included.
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
       [](MemoryFileSystem& fs) { Rename(fs, "walk_1.bmp"_fn, "walk_1-wip.bmp"_fn); }, walk,
       "'walk.dat' has 4 frames, but frame 1 has no file (neither walk_N.bmp nor walk_N.png); "
       "nothing written (--keep-missing keeps it as 'walk.dat' has it; --drop-missing packs only "
       "the 3 frames there are files for)"},
      {"frames deleted",
       [](MemoryFileSystem& fs) {
         // Two neighbouring frames are removed, so the message joins them into the range 1-2 and
         // uses the plural. The case before it covers the singular.
         fs.Remove("walk_1.bmp"_fn);
         fs.Remove("walk_2.bmp"_fn);
       },
       walk,
       "'walk.dat' has 4 frames, but frames 1-2 have no file (neither walk_N.bmp nor "
       "walk_N.png); nothing written (--keep-missing keeps them as 'walk.dat' has them; "
       "--drop-missing packs only the 2 frames there are files for)"},
      {"a frame added far past the last",
       [](MemoryFileSystem& fs) { fs.AddFile("walk_20.bmp"_fn, *fs.Contents("walk_0.bmp"_fn)); },
       walk,
       "frames 4-19 have no file (neither walk_N.bmp nor walk_N.png), but walk_20.bmp comes "
       "after them; nothing written (number the frames without a gap, or --drop-missing packs "
       "only the 5 frames there are files for)"},
      {"--keep-missing with frames past a gap",
       [](MemoryFileSystem& fs) {
         // Leaves files 0, 2, 3 and 9. The archive can supply frame 1, but it has nothing for 4 to
         // 8, so --keep-missing cannot close that gap. Four files remain, which is the number that
         // --drop-missing would pack.
         fs.Remove("walk_1.bmp"_fn);
         fs.AddFile("walk_9.bmp"_fn, *fs.Contents("walk_0.bmp"_fn));
       },
       Arguments({"--keep-missing", "walk.dat", "walk-low.pal", "walk-high.pal"}),
       "--keep-missing keeps the frames of 'walk.dat', which has 4 frames, but frames 1 and 4-8 "
       "have no file (neither walk_N.bmp nor walk_N.png), while walk_9.bmp comes after them; "
       "nothing written (number the frames without a gap, or --drop-missing packs only the 4 "
       "frames there are files for)"},
      {"a partial export packed back",
       [](MemoryFileSystem& fs) {
         // Writes frames 0 to 2 into fr/ while the complete set still lies beside the archive.
         // Frame 3 is reported all the same, since with -i the frames are looked for in that
         // folder alone. A failed ASSERT in here leaves just this lambda, not the whole test.
         ASSERT_EQ(Convert(fs, Arguments({"--frames", "0-2", "-o", "fr/", "walk.dat",
                                          "walk-low.pal", "walk-high.pal"})),
                   0);
       },
       Arguments({"-i", "fr/", "walk.dat", "walk-low.pal", "walk-high.pal"}),
       "'walk.dat' has 4 frames, but frame 3 has no file (neither fr/walk_N.bmp nor "
       "fr/walk_N.png); nothing written (--keep-missing keeps it as 'walk.dat' has it; "
       "--drop-missing packs only the 3 frames there are files for)"},
      {"a partial sheet packed back",
       [](MemoryFileSystem& fs) {
         // The sheet holds two of the four frames. Frame files 2 and 3 still lie beside the
         // archive, but they do not fill the gap: with --sheet, frames come from the sheet.
         ASSERT_EQ(Convert(fs, Arguments({"--sheet", "--frames", "0-1", "walk.dat", "walk-low.pal",
                                          "walk-high.pal"})),
                   0);
       },
       Arguments({"--sheet", "walk.json", "walk.dat", "walk-low.pal", "walk-high.pal"}),
       "'walk.dat' has 4 frames, but the sheet holds frames 0-1; frames 2-3 would be lost; "
       "nothing written (--keep-missing keeps them as 'walk.dat' has them; --drop-missing packs "
       "only the 2 frames on the sheet)"},
      {"fewer FRAME files than frames", none,
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal", "walk_0.bmp", "walk_1.bmp"}),
       "'walk.dat' has 4 frames, but 2 FRAME files are given; frames 2-3 would be lost; nothing "
       "written (--keep-missing keeps them as 'walk.dat' has them; --drop-missing packs only the "
       "2 frames given)"},
      {"FRAME files in the shell's order of names", none,
       Arguments({"walk.dat", "walk-low.pal", "walk-high.pal", "walk_0.bmp", "walk_2.bmp",
                  "walk_1.bmp", "walk_3.bmp"}),
       "'walk_2.bmp' is given as frame 1, but its name says frame 2; nothing written (the frames "
       "are packed in the order given; in the order of their numbers: bmp2sprite [OPTIONS] "
       "walk.dat walk-low.pal walk-high.pal)"},
      {"the last frame cut short by an interrupted conversion",
       [](MemoryFileSystem& fs) { fs.AddFile("walk_3.bmp"_fn, {}); }, walk,
       "walk_3.bmp is empty (0 bytes), but the frames are 4 x 3 pixels: a file cut short, as an "
       "interrupted write leaves it; nothing written (write that frame again, or list the frames "
       "to pack)"},
      {"colours that no entry has in three frames, named at once",
       [&](MemoryFileSystem& fs) {
         // Frame 1 keeps its good colours and must not be named. The other three have 1, 3 and 12
         // unknown pixels, which makes the 16 of the last line. The first line uses the singular
         // form, with the colour in the sentence. Lines after the first carry the program prefix
         // in the expected text, because the helper adds it just once.
         fs.AddFile("walk_0.bmp"_fn, frame(1));
         fs.AddFile("walk_2.bmp"_fn, frame(3));
         fs.AddFile("walk_3.bmp"_fn, frame(12));
       },
       walk,
       "walk_0.bmp: pixel (0, 0) has the colour #010203, which no palette entry has\n"
       "bmp2sprite: walk_2.bmp: 3 pixels have colours that no palette entry has, the first (0, "
       "0) #010203\n"
       "bmp2sprite: walk_3.bmp: 12 pixels have colours that no palette entry has, the first (0, "
       "0) #010203\n"
       "bmp2sprite: 3 frames have colours that no palette entry has (16 pixels in all); nothing "
       "written (--nearest takes the nearest entry)"},
      {"--nearest with the palettes swapped",
       [&](MemoryFileSystem& fs) {
         ColorTable low = colors;
         // Changes the first 128 entries, so b.pal differs from a.pal in that half alone. The
         // frames are drawn in entry 5. With b.pal given first, no entry has their colour; with
         // a.pal first, all of them fit. All four frames of 12 pixels are affected, hence the 48
         // in the message.
         for (std::size_t i = 0; i < 128; ++i) low[i] ^= 0x20'2020;
         fs.AddFile("a.pal"_fn, test_support::BuildPalette(colors));
         fs.AddFile("b.pal"_fn, test_support::BuildPalette(low));
         for (std::size_t n = 0; n < 4; ++n) fs.AddFile(OutputName("walk.dat"_fn, n), frame(0));
       },
       Arguments({"--nearest", "walk.dat", "b.pal", "a.pal"}),
       "--nearest would change 48 pixels, but with the palettes the other way round every "
       "colour has an entry; nothing written (the palettes look swapped: bmp2sprite [OPTIONS] "
       "walk.dat a.pal b.pal)"},
      {"an edited PNG beside its BMP",
       [](MemoryFileSystem& fs) {
         const ColorTable colors = test_support::DistinctColors();
         // A solid picture in entry 5 differs from the frame that the conversion wrote, and being
         // added later it is the newer of the two. Neither file may win silently, since the other
         // could be the one that was edited.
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
         // The copy is taken before the BMP is replaced, so it keeps the pixels of the first
         // conversion. It holds BMP data under a PNG name, and the expected message still compares
         // pixels, so the name does not decide how the file is read.
         fs.AddFile("walk_2.png"_fn, *fs.Contents("walk_2.bmp"_fn));
         const ColorTable colors = test_support::DistinctColors();
         fs.AddFile("walk_2.bmp"_fn,
                    EncodeBmp(Picture{4, 3, std::vector<Color>(12, colors[5])}, 24, false));
         // Gives the PNG an early time, so that the message has to name the BMP as the newer file,
         // the reverse of the case before.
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
         // In a frame 4 wide, index 6 is (2, 1) and index 9 is (1, 2). Going row by row, (2, 1)
         // comes first and is the one named.
         alphas[6] = alphas[9] = 128;
         // Were the BMP to stay, frame 1 would have two files, and the run could stop over that
         // instead of the alpha values.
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
         // Every entry moves far from its old value, so the colours of the frames no longer match.
         // Each converted frame has one covered pixel, so a single change is 1 of 1, over the
         // limit of a fifth, and the distance of 187 is over 64 too. The message gives both
         // reasons.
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
  // Image 2 exists, and the open range 4- starts one past the last image, 3. The count is known
  // only from the archive, so unlike other usage errors this one comes after a file was opened. It
  // still ends with status 2 and the pointer to --help.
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
  // Flipping the lowest bit changes one colour channel by 1, the smallest change there can be.
  const Color step = colors[9] ^ 0x00'0001;  // one step from entry 9
  const Color far = MakeColor(1, 2, 3);      // 179 from every entry
  const std::string wrong = ": the palettes may be wrong or in the wrong order";
  // The report is shared by the normal run and the strict refusal, which differ in the words
  // before it. The flag says whether the change is big enough for a warning, and so also whether
  // --strict refuses.
  struct Case {
    const char* what;
    std::vector<std::size_t> changed;  // pixels of a_1.bmp (else entry 9) of the colour below
    Color color;
    std::string report;  // a_1.bmp's line, after "--nearest changed "
    bool large;
  };
  // Two limits make a change large: a fifth of the covered pixels, or a distance of 64. One of 12
  // pixels is about 8 percent and passes at distance 1. Three of 12 are 25 percent and do not,
  // even at distance 1. One pixel at distance 179 fails by distance alone.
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
    // Replaces the a_1.bmp of TwoFrames. The other frame is drawn wholly in a palette entry, so it
    // gets no line, and the total equals the count of this one frame.
    fs.AddFile("a_1.bmp"_fn, EncodeBmp(frame, 24, false));
    const std::string line = std::string("bmp2sprite: ") + (c.large ? "warning: " : "") +
                             "a_1.bmp: --nearest changed " + c.report + "\n";
    const std::size_t count = c.changed.size();
    const std::string total = "bmp2sprite: --nearest changed " + std::to_string(count) +
                              (count == 1 ? " pixel\n" : " pixels\n");

    Ran ran = Pack(fs, nearest);
    EXPECT_EQ(ran.status, 0);
    // The order is fixed: the line of the frame, then the total, then the summary of the archive.
    // Just the start of the summary is checked, because the sizes in bytes follow it.
    EXPECT_EQ(ran.err.rfind(line + total + "bmp2sprite: a.dat: 2 frames of 4 x 3, ", 0), 0u)
        << ran.err;
    std::vector<FileName> quiet = nearest;
    quiet.insert(quiet.begin(), "-q"_fn);
    ran = Pack(fs, quiet);
    EXPECT_EQ(ran.status, 0);
    // A small change is reported nowhere under -q. For a large one the warning stays, but the
    // total and the summary go.
    EXPECT_EQ(ran.err, c.large ? line : "");

    std::vector<FileName> strict = nearest;
    strict.insert(strict.begin(), "--strict"_fn);
    if (c.large) {
      // The archive has been packed twice by now. The helper takes its own snapshot, so what must
      // stay is the result of those runs.
      ExpectFailureLeavingEveryFile(
          fs, strict,
          "--strict: a_1.bmp: --nearest would change " + c.report + "; nothing written");
    } else {
      EXPECT_EQ(Pack(fs, strict).status, 0);
    }
  }
}

// Their neighbours that are no mistake pack, and one line says what was written; frames the
// files do not give are kept or left out where the command line says so, in a line of their own.
TEST(Bmp2spriteProgramTest, SaysWhatItWroteUnlessQuiet) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setup;
    std::vector<const char*> options;
    std::string missing;  // the line about frames no file gave
    std::string was;      // after "was N bytes, 4 frames"; "a new file" where there was none
  };
  // Shared by the two cases that treat the same missing frame differently, one leaving it out and
  // the other keeping it from the archive.
  const auto remove_3 = [](MemoryFileSystem& fs) { fs.Remove("walk_3.bmp"_fn); };
  const Case cases[] = {
      {"the same frames", [](MemoryFileSystem&) {}, {}, "", ""},
      {"the last frame removed, left out",
       remove_3,
       {"--drop-missing"},
       "--drop-missing left out frame 3 of 'walk.dat'",
       ": 1 fewer now"},
      {"the last frame removed, kept",
       remove_3,
       {"--keep-missing"},
       "--keep-missing kept frame 3 of 'walk.dat' as it was",
       ""},
      {"two frames removed, left out",
       [](MemoryFileSystem& fs) {
         // Files 0 and 3 remain. The frames are packed without a gap, so the old frame 3 becomes
         // frame 1 of the new archive.
         fs.Remove("walk_1.bmp"_fn);
         fs.Remove("walk_2.bmp"_fn);
       },
       {"--drop-missing"},
       "--drop-missing left out frames 1-2 of 'walk.dat'",
       ": 2 fewer now"},
      {"a PNG beside its BMP with the same pixels",
       [](MemoryFileSystem& fs) {
         Picture picture;
         std::string error;
         // The counterpart of the refused pair above: two files for one frame are accepted when
         // their pixels agree, although their formats and bytes differ.
         ASSERT_TRUE(test_support::ReadBmp(*fs.Contents("walk_1.bmp"_fn), picture, error)) << error;
         fs.AddFile("walk_1.png"_fn,
                    test_support::EncodePng(picture, test_support::PngForm::kRgba));
       },
       {},
       "",
       ""},
      {"an empty file to write into",
       [](MemoryFileSystem& fs) { fs.AddFile("walk.dat"_fn, {}); },
       {},
       "",
       "a new file"},
      {"no archive yet",
       [](MemoryFileSystem& fs) { fs.Remove("walk.dat"_fn); },
       {},
       "",
       "a new file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Walk();
    // Read before the setup runs, because some cases empty or remove the archive, and its old size
    // could not be had afterwards.
    const std::string old =
        "was " + std::to_string(fs.Contents("walk.dat"_fn)->size()) + " bytes, 4 frames";
    c.setup(fs);
    std::size_t frames = 0;
    // Counts the BMP files that the setup left, so a PNG added beside one does not count twice.
    // With frames 1 and 2 removed the result is 2.
    for (std::size_t n = 0; n < 4; ++n) frames += fs.Contents(OutputName("walk.dat"_fn, n)) ? 1 : 0;
    // With --keep-missing the archive supplies the frame that has no file, so all four are written
    // although three files exist.
    if (c.missing.starts_with("--keep")) frames = 4;
    std::vector<FileName> arguments = Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"});
    for (const char* option : c.options) arguments.insert(arguments.begin(), AsciiFileName(option));
    Ran ran = Pack(fs, arguments);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The whole output is compared: the line about missing frames where there is one, then the
    // summary. The summary gives the new size and, in brackets, either the old size with the
    // change in frames or the words for a new file.
    EXPECT_EQ(ran.err, (c.missing.empty() ? "" : "bmp2sprite: " + c.missing + "\n") +
                           "bmp2sprite: walk.dat: " + std::to_string(frames) +
                           " frames of 4 x 3, " +
                           std::to_string(fs.Contents("walk.dat"_fn)->size()) + " bytes (" +
                           (c.was == "a new file" ? c.was : old + c.was) + ")\n");
    // Converted again, the archive gives the files there are, and the frames kept.
    ASSERT_EQ(Convert(fs, Arguments({"-o", "again", "walk.dat", "walk-low.pal", "walk-high.pal"})),
              0);
    // Frame by frame comparison needs a file for each number, and the same numbering on both
    // sides. A kept frame has no file to compare with, and dropping frames 1-2 turns frame 3 into
    // frame 1.
    if (c.missing.empty()) {
      for (std::size_t n = 0; n < frames; ++n) {
        EXPECT_EQ(*fs.Contents(OutputName("walk.dat"_fn, n)),
                  *fs.Contents(OutputNames("walk.dat"_fn, "again"_fn).For(n)));
      }
    }
    // Nothing may follow the last expected frame. This check also holds for the cases whose pixels
    // are not compared.
    EXPECT_EQ(fs.Contents(OutputNames("walk.dat"_fn, "again"_fn).For(frames)), nullptr);
    arguments.insert(arguments.begin(), "-q"_fn);
    ran = Pack(fs, arguments);
    EXPECT_EQ(ran.status, 0);
    // Under -q even the line about kept or dropped frames is gone. The run packs the archive
    // written above, not the one from Walk.
    EXPECT_EQ(ran.err, "");
  }
}

// Whatever folder sprite2bmp -o writes the frames into, bmp2sprite -i reads exactly those files
// from it: the two programs share one rule for names.
TEST(Bmp2spriteProgramTest, InputFolderNamesAreTheNamesSprite2bmpWrites) {
  // The names cover a drive prefix, spaces, both kinds of slash, with and without one at the end,
  // dots in a folder name and the current folder. The archives add several dots and no extension,
  // as the stem of the frame names is derived from them.
  const char* const folders[] = {"d:", "a b\\", "x/y", "x/y/", "out.d", "."};
  const char* const archives[] = {"pack.dat", "data/walk.v2.dat", "c:old\\a.b.c", "noext"};
  for (const char* folder : folders) {
    for (const char* archive : archives) {
      SCOPED_TRACE(std::string(folder) + " " + archive);
      MemoryFileSystem fs =
          test_support::InMemory(test_support::BuildArchive(3, 2, test_support::OnePixelImages(3)));
      // The archive is stored under the name being tested, with the content that InMemory put into
      // a.dat. The short name p serves as both palettes.
      fs.AddFile(AsciiFileName(archive), *fs.Contents("a.dat"_fn));
      ASSERT_EQ(Convert(fs, Arguments({"-o", folder, archive, "p", "p"})), 0);
      std::vector<std::string> written;
      for (const std::string& entry : fs.Log()) {
        if (entry.rfind("create ", 0) == 0) {
          // A frame is first created under a temporary name, so the suffix is taken off to get the
          // final one. The prefix "create " has 7 characters.
          written.push_back(test_support::WithoutTemporarySuffix(entry.substr(7)));
        }
      }
      ASSERT_EQ(written.size(), 3u);
      // The log goes on growing through both programs, so this position separates the packer's
      // entries from those of the conversion.
      const std::size_t log_before = fs.Log().size();
      const Ran ran = Pack(fs, Arguments({"-i", folder, archive, "p", "p"}));
      EXPECT_EQ(ran.status, 0) << ran.err;
      // Of the names it tried, those of files there: the frames it read.
      std::vector<std::string> read;
      for (std::size_t i = log_before; i < fs.Log().size(); ++i) {
        const std::string& entry = fs.Log()[i];
        // The start is capped at the length of the entry because substr throws when it lies past
        // the end. "open " has 5 characters.
        const FileName name = AsciiFileName(entry.substr(std::min<std::size_t>(entry.size(), 5)));
        // Leaves out the palettes, the archive itself and names that were tried but belong to no
        // file, such as another format of the same frame.
        if (entry.rfind("open ", 0) == 0 && fs.Contents(name) != nullptr && name != "p"_fn &&
            name != AsciiFileName(archive)) {
          read.push_back(entry.substr(5));
        }
      }
      // Compares the order as well as the names: the frames must be read in the sequence in which
      // they were written, each once.
      EXPECT_EQ(read, written);
    }
  }
}

// Palettes of every length around the full 2,058 bytes, given first or second, through both
// programs: bmp2sprite refuses any length but the full one with every file as it was;
// sprite2bmp converts with a warning (a file's bytes past 2,058 are never read, so longer ones
// give the full palette's frames), and with --strict refuses and writes nothing.
TEST(Bmp2spriteProgramTest, PalettesOfOtherLengthsThanTheFullOneInBothPrograms) {
  // walk.dat's frames as the full palettes draw them.
  MemoryFileSystem reference = Walk();
  struct Case {
    std::size_t length;
    const char* palette;  // which of the two is cut or grown
  };
  // The lengths include an empty file, one byte less and one more than the full length, twice that
  // length and a megabyte. The full length is tried for each of the two palettes, so a check that
  // looks at one of them alone would be noticed.
  const Case cases[] = {{0, "walk-low.pal"},       {1, "walk-high.pal"},    {10, "walk-low.pal"},
                        {1033, "walk-high.pal"},   {2049, "walk-low.pal"},  {2057, "walk-high.pal"},
                        {2058, "walk-low.pal"},    {2058, "walk-high.pal"}, {2059, "walk-low.pal"},
                        {2059, "walk-high.pal"},   {2066, "walk-high.pal"}, {4116, "walk-low.pal"},
                        {1 << 20, "walk-high.pal"}};
  const std::vector<FileName> operands = Arguments({"walk.dat", "walk-low.pal", "walk-high.pal"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.palette) + " of " + std::to_string(c.length) + " bytes");
    const FileName palette = AsciiFileName(c.palette);
    const bool full = c.length == 2058;
    const auto setup = [&] {
      MemoryFileSystem fs = Walk();
      Bytes bytes = *fs.Contents(palette);
      // Cuts the file, or pads it with a filler byte. A longer file therefore keeps its first
      // 2,058 bytes unchanged, which is why its frames can be compared with the reference below.
      bytes.resize(c.length, 0x5A);
      fs.AddFile(palette, bytes);
      return fs;
    };
    const std::string length = std::to_string(c.length);

    MemoryFileSystem packing = setup();
    const std::map<FileName, Bytes> before = Files(packing);
    Ran ran = Pack(packing, operands);
    EXPECT_EQ(ran.status, full ? 0 : 1) << ran.err;
    if (!full) {
      // The message is matched in two parts, around the number. The packer writes numbers with a
      // thousands separator, while the string made above has plain digits, as sprite2bmp prints
      // them.
      EXPECT_NE(ran.err.find("palette '" + std::string(c.palette) + "' is "), std::string::npos)
          << ran.err;
      EXPECT_NE(ran.err.find(" bytes long, not 2,058: no palette file; nothing written"),
                std::string::npos)
          << ran.err;
      EXPECT_EQ(Files(packing), before);
    }

    for (const bool strict : {false, true}) {
      SCOPED_TRACE(strict ? "sprite2bmp --strict" : "sprite2bmp");
      MemoryFileSystem converting = setup();
      // The set-up has already converted once. Those frames are removed so that any found later
      // must come from this run.
      for (std::size_t n = 0; n < 4; ++n) converting.Remove(OutputName("walk.dat"_fn, n));
      // Taken after the removal, so it holds the archive and the palettes and no frame. With
      // --strict the run must leave exactly this.
      const std::map<FileName, Bytes> inputs = Files(converting);
      std::vector<FileName> arguments = operands;
      if (strict) arguments.insert(arguments.begin(), "--strict"_fn);
      Console console(
          "sprite2bmp", [&](std::string_view text) { ran.out += text; },
          [&](std::string_view text) { ran.err += text; }, false);
      // Clears what the pack printed. The callbacks of the console refer to this same variable, so
      // they go on writing into it after the reset.
      ran = {};
      ran.status = RunSprite2bmp(arguments, converting, console, test_support::kModule);
      const std::string warning = "sprite2bmp: warning: palette '" + std::string(c.palette) +
                                  "' is " + length + " bytes long, not 2058";
      // Works in both directions: the warning must appear for every other length, and must not
      // appear for the full one.
      EXPECT_EQ(ran.err.find(warning) != std::string::npos, !full) << ran.err;
      EXPECT_EQ(ran.out, "");
      if (strict && !full) {
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(Files(converting), inputs) << "wrote a file";
        continue;
      }
      EXPECT_EQ(ran.status, 0) << ran.err;
      for (std::size_t n = 0; n < 4; ++n) {
        const FileName frame = OutputName("walk.dat"_fn, n);
        ASSERT_NE(converting.Contents(frame), nullptr) << "frame " << n << " not written";
        // A short palette lacks some of its data, so for those lengths the test asks just that
        // each frame is written and leaves its pixels open.
        if (c.length >= 2058) {
          EXPECT_EQ(*converting.Contents(frame), *reference.Contents(frame)) << "frame " << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
