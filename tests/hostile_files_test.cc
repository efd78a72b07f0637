// Files that stand in the way of a run: archives that cannot be read, outputs that are inputs,
// links, FIFOs, another run's lock, running out of memory half-way. Each attack gives its exit
// code and message, and leaves every file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "convert/convert_program.h"
#include "engine/output_name.h"
#include "io/output_file.h"
#include "pack/pack_program.h"
#include "sheet/sheet_files.h"
#include "sheet/sheet_reader.h"
#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::Bytes;
using Files = std::map<FileName, Bytes>;
using Kind = FileFacts::Kind;

// Copies names and bytes, so comparing two snapshots shows files added, removed or changed between
// them.
Files Snapshot(const MemoryFileSystem& fs) {
  Files files;
  for (const FileName& name : fs.Names()) files[name] = *fs.Contents(name);
  return files;
}

// What one run printed and returned; status stays -1 until the tool has returned, which no test
// here expects.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs either tool inside the test process on the given file system. The console's two callbacks
// append to `ran`, so standard output and standard error can be checked apart. `texts` holds the
// arguments alone, without a program name.
Ran RunTool(MemoryFileSystem& fs, bool pack, const std::vector<const char*>& texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  Ran ran;
  Console console(
      pack ? "bmp2sprite" : "sprite2bmp", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, false);
  ran.status = pack ? RunBmp2sprite(arguments, fs, console)
                    : RunSprite2bmp(arguments, fs, console, test_support::kModule);
  return ran;
}

// Returns the message of an Error thrown by the action, or an empty string if nothing is thrown,
// in which a search for expected text fails. An exception of another type passes through to the
// test framework.
template <typename Error, typename Action>
std::string CaughtMessage(Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return {};
}

// Looks for the exact log entry "open " plus the name. The log covers the file system's whole
// life, set-up included, so the question only makes sense for a name the set-up did not open.
bool Opened(const MemoryFileSystem& fs, const std::string& name) {
  for (const std::string& entry : fs.Log()) {
    if (entry == "open " + name) return true;
  }
  return false;
}

// a.dat of two images of 4 x 3, palettes lo.pal and hi.pal, and its frames a_0.bmp, a_1.bmp as
// the classic form writes them.
MemoryFileSystem Inputs() {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, test_support::BuildArchive(4, 3, test_support::OnePixelImages(2)));
  const Bytes palette = test_support::BuildPalette(test_support::DistinctColors());
  fs.AddFile("lo.pal"_fn, palette);
  fs.AddFile("hi.pal"_fn, palette);
  // EXPECT, not ASSERT: the fatal form returns without a value, which a function returning a file
  // system cannot do.
  EXPECT_EQ(RunTool(fs, false, {"a.dat", "lo.pal", "hi.pal"}).status, 0);
  return fs;
}

// Inputs() with the sheet a.png and a.json that sprite2bmp --sheet writes, `edit` applied to
// its description.
void WithSheet(MemoryFileSystem& fs, const std::function<void(nlohmann::json&)>& edit) {
  ASSERT_EQ(RunTool(fs, false, {"--sheet", "a.dat", "lo.pal", "hi.pal"}).status, 0);
  // This refers to bytes held by the file system. They are parsed into `described`, which owns its
  // data, before AddFile replaces the file; `text` must not be used after that.
  const Bytes& text = *fs.Contents("a.json"_fn);
  nlohmann::json described = nlohmann::json::parse(text.begin(), text.end());
  edit(described);
  const std::string edited = described.dump();
  fs.AddFile("a.json"_fn, Bytes(edited.begin(), edited.end()));
}

// One run that must be refused. `arrange` alters a fresh Inputs(), then the tool chosen by `pack`
// runs with `arguments`. `message` need only be a part of standard error, so a case can leave out
// the wording around it.
struct Attack {
  const char* what;
  std::function<void(MemoryFileSystem&)> arrange;
  bool pack;
  std::vector<const char*> arguments;
  std::string message;        // found in standard error
  const char* unopened = "";  // a file that must not be opened (a FIFO)
};

// The order matters: `arrange` comes before the snapshot, so the links and replaced files it sets
// up belong to the state that must survive. The run must then return 1, give the message and leave
// the same names with the same bytes. The EXPECT checks let one failing case report everything and
// the next case still run.
void ExpectRefusedLeavingEveryFile(const Attack& attack) {
  SCOPED_TRACE(attack.what);
  MemoryFileSystem fs = Inputs();
  attack.arrange(fs);
  const Files before = Snapshot(fs);
  const Ran ran = RunTool(fs, attack.pack, attack.arguments);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find(attack.message), std::string::npos) << ran.err;
  EXPECT_EQ(Snapshot(fs), before);
  // An empty name means the case makes no claim about opening. Where a name is given, the refusal
  // must come from the file's facts alone, since opening a FIFO can block until something opens
  // its other end.
  if (*attack.unopened != 0) {
    EXPECT_FALSE(Opened(fs, attack.unopened));
  }
}

TEST(HostileFilesTest, Bmp2spriteRefusesToReplaceWhatItCannotReadOrWouldReadAsInput) {
  const auto none = [](MemoryFileSystem&) {};
  // An archive that exists but cannot be opened must not be taken for an absent one, or the run
  // would write a new archive over it. Clashes are judged by the file and not by its spelling:
  // "./a.dat" and the link b.bmp both reach a.dat. Where the clash is with a link, the message
  // gives both names, so that the user can see which argument to change.
  const Attack attacks[] = {
      {"held archive",
       [](MemoryFileSystem& fs) { fs.RefuseOpening("a.dat"_fn); },
       true,
       {"a.dat", "lo.pal", "hi.pal", "a_0.bmp"},
       "'a.dat' exists but cannot be read: held; nothing written"},
      {"unreadable archive",
       [](MemoryFileSystem& fs) { fs.RefuseOpening("a.dat"_fn, "permission denied"); },
       true,
       {"a.dat", "lo.pal", "hi.pal", "a_0.bmp"},
       "'a.dat' exists but cannot be read: permission denied"},
      {"held archive with --frames",
       [](MemoryFileSystem& fs) { fs.RefuseOpening("a.dat"_fn); },
       true,
       {"--frames", "0", "a.dat", "lo.pal", "hi.pal"},
       "'a.dat' exists but cannot be read"},
      {"archive as a frame",
       none,
       true,
       {"a.dat", "lo.pal", "hi.pal", "a_0.bmp", "a.dat"},
       "'a.dat' is given both as the archive and as a frame"},
      {"archive as a frame under another name",
       [](MemoryFileSystem& fs) { fs.AddLink("b.bmp"_fn, "a.dat"_fn); },
       true,
       {"a.dat", "lo.pal", "hi.pal", "a_0.bmp", "b.bmp"},
       "'a.dat' is given as the archive and, under the name 'b.bmp', as a frame"},
      {"archive as its sheet",
       none,
       true,
       {"--sheet", "./a.dat", "a.dat", "lo.pal", "hi.pal"},
       "as the sheet"},
      {"hard-linked archive",
       [](MemoryFileSystem& fs) { fs.AddLink("old.dat"_fn, "a.dat"_fn); },
       true,
       {"a.dat", "lo.pal", "hi.pal"},
       "'a.dat' has 1 other name (hard links)"},
      {"FIFO as a palette",
       [](MemoryFileSystem& fs) { fs.AddSpecial("f.pal"_fn, Kind::kOther); },
       true,
       {"a.dat", "f.pal", "hi.pal"},
       "'f.pal' is a FIFO, device or socket, not a file",
       "f.pal"},
      {"FIFO as a frame",
       [](MemoryFileSystem& fs) { fs.AddSpecial("f.bmp"_fn, Kind::kOther); },
       true,
       {"a.dat", "lo.pal", "hi.pal", "f.bmp"},
       "'f.bmp' is a FIFO",
       "f.bmp"},
      {"FIFO as the archive",
       [](MemoryFileSystem& fs) { fs.AddSpecial("f.dat"_fn, Kind::kOther); },
       true,
       {"f.dat", "lo.pal", "hi.pal", "a_0.bmp"},
       "'f.dat' is a FIFO",
       "f.dat"},
      {"folder as the archive",
       [](MemoryFileSystem& fs) { fs.AddSpecial("d"_fn, Kind::kFolder); },
       true,
       {"d", "lo.pal", "hi.pal", "a_0.bmp"},
       "'d' is a folder; nothing written"},
      {"sheet naming one page twice",
       [](MemoryFileSystem& fs) {
         WithSheet(fs, [](nlohmann::json& j) {
           // The braced strings become a JSON array. No b.json is created, so the expected message
           // also shows that the repetition is reported rather than the missing page.
           j["meta"]["related_multi_packs"] = {"b.json", "b.json"};
         });
       },
       true,
       {"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"},
       "names 'b.json' twice"},
      {"sheet naming itself as a page",
       [](MemoryFileSystem& fs) {
         // Here the page list of a.json leads back to a.json, which is already being read, so it
         // must be refused as a page.
         WithSheet(fs, [](nlohmann::json& j) { j["meta"]["related_multi_packs"] = {"a.json"}; });
       },
       true,
       {"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"},
       "this description itself"},
      {"sheet whose picture is far larger than its frames",
       [](MemoryFileSystem& fs) {
         // The description stays as written; the call is needed for a valid a.json, whose picture
         // is then replaced below.
         WithSheet(fs, [](nlohmann::json&) {});
         test_support::Picture small{4, 3, std::vector<Color>(12, kBackground)};
         Bytes bmp = test_support::EncodeBmp(small, 24, false);
         // A BMP header keeps width at byte 18 and height at byte 22, low byte first, in four
         // bytes each. 3000 is 0x0BB8, so 0xB8 and 0x0B are written; the upper two bytes are
         // already zero for a 4 x 3 picture. The header then claims 9,000,000 pixels, above the
         // limit of 4,194,304, while the file holds data for 12. The expected message shows that
         // the claimed size is what gets refused, not the missing pixel data.
         for (const std::size_t at : {18, 22}) {  // width and height: 3,000
           bmp[at] = 3000 & 0xFF;
           bmp[at + 1] = 3000 >> 8;
         }
         fs.AddFile("a.png"_fn, bmp);
       },
       true,
       {"--sheet", "a.json", "a.dat", "lo.pal", "hi.pal"},
       "3000 x 3000 pixels; a picture has at most 4194304 here, where the frames listed lie "
       "within"},
  };
  // Each case builds its own file system, so nothing arranged for one reaches the next.
  for (const Attack& attack : attacks) ExpectRefusedLeavingEveryFile(attack);
}

TEST(HostileFilesTest, Sprite2bmpOptionFormsWriteNoInputLinkOrFifo) {
  // Real palette bytes, so that a palette under an output's name is refused for the clash and not
  // for its contents.
  const Bytes palette = test_support::BuildPalette(test_support::DistinctColors());
  // Each case puts an input, a link or a FIFO where an output would go, or a FIFO where an input
  // is read. The archive has two images, so frames are numbered 0 and 1. Several cases block
  // number 1: a_0.png, left behind by a run that noticed the clash only on reaching a_1.png, would
  // make the snapshots differ. In the first case OutputNames supplies the expected spelling of the
  // path within ".", although the palette was given as plain a_1.bmp.
  const Attack attacks[] = {
      {"palette named as a frame, in the folder given",
       [&](MemoryFileSystem& fs) { fs.AddFile("a_1.bmp"_fn, palette); },
       false,
       {"-o", ".", "a.dat", "a_1.bmp", "hi.pal"},
       QuotedName(OutputNames("a.dat"_fn, "."_fn).For(1)) +
           " is an input of this run; nothing written for 'a.dat'"},
      {"palette named as the sheet's JSON",
       [&](MemoryFileSystem& fs) { fs.AddFile("a.json"_fn, palette); },
       false,
       {"--sheet", "a.dat", "a.json", "hi.pal"},
       "'a.json' is an input of this run"},
      {"palette hard-linked as a frame",
       [](MemoryFileSystem& fs) { fs.AddLink("a_1.png"_fn, "lo.pal"_fn); },
       false,
       {"-f", "png", "a.dat", "lo.pal", "hi.pal"},
       "'a_1.png' is the input 'lo.pal' under another name"},
      {"--palette-out hard-linked to a palette",
       [](MemoryFileSystem& fs) { fs.AddLink("c.gpl"_fn, "hi.pal"_fn); },
       false,
       {"--palette-out", "c.gpl", "a.dat", "lo.pal", "hi.pal"},
       "'c.gpl' is the input 'hi.pal' under another name"},
      {"archive of another job named as a frame",
       [](MemoryFileSystem& fs) {
         // These two bytes are no archive, but a_0.png is named as the second one to convert, and
         // it is also the first frame of a.dat. Inputs of the whole run count, not just those of
         // the job that would write the file.
         fs.AddFile("a_0.png"_fn, {'n', 'o'});
       },
       false,
       {"-f", "png", "--palettes", "lo.pal", "hi.pal", "a.dat", "a_0.png"},
       "'a_0.png' is an input of this run"},
      {"sheet through a symbolic link",
       [](MemoryFileSystem& fs) { fs.AddSpecial("a.png"_fn, Kind::kLink, "lo.pal"_fn); },
       false,
       {"--sheet", "a.dat", "lo.pal", "hi.pal"},
       "'a.png' is a symbolic link"},
      {"FIFO at a frame's name with -n",
       [](MemoryFileSystem& fs) { fs.AddSpecial("a_1.png"_fn, Kind::kOther); },
       false,
       {"-n", "-f", "png", "a.dat", "lo.pal", "hi.pal"},
       "'a_1.png' is a FIFO",
       "a_1.png"},
      {"FIFO at the animation's name",
       [](MemoryFileSystem& fs) { fs.AddSpecial("a.png"_fn, Kind::kOther); },
       false,
       {"--animate", "a.dat", "lo.pal", "hi.pal"},
       "'a.png' is a FIFO",
       "a.png"},
      {"FIFO as a palette",
       [](MemoryFileSystem& fs) { fs.AddSpecial("f.pal"_fn, Kind::kOther); },
       false,
       {"-n", "-f", "png", "a.dat", "f.pal", "hi.pal"},
       "'f.pal' is a FIFO",
       "f.pal"},
      {"FIFO as the archive",
       [](MemoryFileSystem& fs) { fs.AddSpecial("f.dat"_fn, Kind::kOther); },
       false,
       {"--sheet", "f.dat", "lo.pal", "hi.pal"},
       "'f.dat' is a FIFO",
       "f.dat"},
  };
  for (const Attack& attack : attacks) ExpectRefusedLeavingEveryFile(attack);
}

TEST(HostileFilesTest, AHardLinkedArchiveIsReplacedUnderItsNameAloneWithBreakLinks) {
  MemoryFileSystem fs = Inputs();
  // A copy, since the run replaces a.dat and the bytes are needed afterwards for both comparisons.
  const Bytes old = *fs.Contents("a.dat"_fn);
  fs.AddLink("old.dat"_fn, "a.dat"_fn);
  // With one frame gone and --drop-missing given, the new archive differs from the old. Without
  // that, the last check could not tell a replaced archive from one left alone. old.dat keeping
  // its bytes shows that a.dat became a new file and that the shared one was not written into.
  fs.Remove("a_1.bmp"_fn);
  const Ran ran =
      RunTool(fs, true, {"--break-links", "--drop-missing", "a.dat", "lo.pal", "hi.pal"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(*fs.Contents("old.dat"_fn), old);
  EXPECT_NE(*fs.Contents("a.dat"_fn), old);
}

// Another run holds the archive's lock: refused, naming the lock; once it lets go, the lock file
// is gone and a run packs.
TEST(HostileFilesTest, APackWaitsForNoOtherRunOfTheSameArchive) {
  MemoryFileSystem fs = Inputs();
  FileName lock_name;
  auto other = fs.Lock("a.dat"_fn, lock_name);
  ASSERT_NE(other, nullptr);
  // Taken while the other run's lock is held, so the refused run must also leave untouched
  // whatever the lock put in the file system.
  const Files before = Snapshot(fs);
  Ran ran = RunTool(fs, true, {"a.dat", "lo.pal", "hi.pal"});
  EXPECT_EQ(ran.status, 1);
  // The whole of standard error is compared, so a further message after the refusal would fail the
  // test too.
  EXPECT_EQ(ran.err,
            "bmp2sprite: another run is packing 'a.dat' (it holds 'a.dat.lock'); nothing written "
            "(try again once it has ended)\n");
  EXPECT_EQ(Snapshot(fs), before);
  // Letting go of the lock is the only change between the two runs, so the same arguments must now
  // succeed. That run takes and releases a lock of its own, which must leave no lock file either.
  other.reset();
  ran = RunTool(fs, true, {"a.dat", "lo.pal", "hi.pal"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(fs.Contents("a.dat.lock"_fn), nullptr);
}

// Memory that runs out while an output is written ends the run with the failure report and
// exit 1, without the output or its temporary file, also on the jobs' threads.
TEST(HostileFilesTest, OutOfMemoryGivesTheFailureReportAndLeavesNoOutput) {
  struct Case {
    bool pack;
    std::vector<const char*> arguments;
    const char* output;
  };
  // The -j 2 case converts two archives, and the output that fails, b_1.bmp, belongs to the
  // second; the "--" ends the palette list before the archives. The last case fails while
  // replacing a file that already exists, so there the old archive has to survive.
  const Case cases[] = {
      {false, {"--sheet", "a.dat", "lo.pal", "hi.pal"}, "a.png"},
      {false, {"-j", "2", "--palettes", "lo.pal", "hi.pal", "--", "a.dat", "b.dat"}, "b_1.bmp"},
      {false, {"--animate", "a.dat", "lo.pal", "hi.pal"}, "a.png"},
      {true, {"a.dat", "lo.pal", "hi.pal"}, "a.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    MemoryFileSystem fs = Inputs();
    fs.AddFile("b.dat"_fn, *fs.Contents("a.dat"_fn));
    const Bytes* old = fs.Contents(AsciiFileName(c.output));
    // The bytes are copied before the run, which may replace what `old` points to. An absent
    // output is taken as empty bytes, so one comparison serves both new outputs and the existing
    // archive.
    const Bytes before = old != nullptr ? *old : Bytes();
    // Set only after Inputs() has finished, so the failure strikes the run under test and not the
    // set-up.
    fs.RunOutOfMemoryWriting(AsciiFileName(c.output));
    const Ran ran = RunTool(fs, c.pack, c.arguments);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("out of memory"), std::string::npos) << ran.err;
    // The report with the exception's name goes to standard output and is expected of sprite2bmp
    // alone; both tools must say "out of memory" on standard error.
    if (!c.pack) {
      EXPECT_NE(ran.out.find("Exception EOutOfMemory in module"), std::string::npos) << ran.out;
    }
    const Bytes* after = fs.Contents(AsciiFileName(c.output));
    EXPECT_EQ(after != nullptr ? *after : Bytes(), before);
    // Looks through all the names, not just the output's, because the temporary file has a name of
    // its own.
    for (const FileName& name : fs.Names()) {
      EXPECT_EQ(NameForReport(name).find(".tmp"), std::string::npos) << NameForReport(name);
    }
  }
}

// A disk that runs full half-way through an option form's output leaves nothing under its name.
TEST(HostileFilesTest, ADiskFullHalfWayLeavesNoPartOfAnyOutput) {
  struct Case {
    std::vector<const char*> arguments;
    FileName output;
  };
  // --sheet stands twice because it writes a description and a picture, and each is cut short in
  // turn. None of these outputs exists after Inputs(), so finding nothing under the name
  // afterwards means the partial file was removed or never put there.
  const Case cases[] = {
      {{"--sheet", "a.dat", "lo.pal", "hi.pal"}, "a.json"_fn},
      {{"--sheet", "a.dat", "lo.pal", "hi.pal"}, "a.png"_fn},
      {{"--animate", "a.dat", "lo.pal", "hi.pal"}, "a.png"_fn},
      {{"--manifest", "-o", "out", "a.dat", "lo.pal", "hi.pal"},
       OutputNames("a.dat"_fn, "out"_fn).Whole(".json")},
      {{"-f", "png", "a.dat", "lo.pal", "hi.pal"}, "a_1.png"_fn},
      {{"--palette-out", "c.gpl", "a.dat", "lo.pal", "hi.pal"}, "c.gpl"_fn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameForReport(c.output));
    MemoryFileSystem fs = Inputs();
    // Ten bytes end the writing early in the file: a PNG signature alone takes eight, so not even
    // the first chunk fits.
    fs.LimitWriting(c.output, 10);
    const Ran ran = RunTool(fs, false, c.arguments);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(fs.Contents(c.output), nullptr);
  }
}

// A sheet of an archive whose name holds ":" or "\" names its files as they are on POSIX, and
// packs back.
#ifndef _WIN32
TEST(HostileFilesTest, SheetNamesAreTheFilesNamesWithColonsAndBackslashes) {
  // On POSIX both characters are ordinary parts of a file name. Code that took them for a drive or
  // folder separator would cut "a:b" to "b", or "c\d" to "d", and the names checked below would
  // not match.
  for (const char* stem : {"a:b", "c\\d", "x:y\\z"}) {
    SCOPED_TRACE(stem);
    MemoryFileSystem fs = Inputs();
    const std::string archive = std::string(stem) + ".dat";
    const std::string json = std::string(stem) + ".json";
    fs.AddFile(AsciiFileName(archive), *fs.Contents("a.dat"_fn));
    ASSERT_EQ(RunTool(fs, false, {"--sheet", archive.c_str(), "lo.pal", "hi.pal"}).status, 0);
    const Bytes& text = *fs.Contents(AsciiFileName(json));
    const nlohmann::json described = nlohmann::json::parse(text.begin(), text.end());
    EXPECT_EQ(described["meta"]["image"], std::string(stem) + ".png");
    EXPECT_TRUE(described["frames"].contains(std::string(stem) + "_1.png"));
    // The archive is copied and then removed, so the pack has no old archive to draw on and must
    // rebuild it from the sheet and palettes. Equal bytes at the end show that the names in the
    // description led back to the right picture and frames.
    const Bytes packed = *fs.Contents(AsciiFileName(archive));
    fs.Remove(AsciiFileName(archive));
    const Ran ran =
        RunTool(fs, true, {"--sheet", json.c_str(), archive.c_str(), "lo.pal", "hi.pal"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    ASSERT_NE(fs.Contents(AsciiFileName(archive)), nullptr);
    EXPECT_EQ(*fs.Contents(AsciiFileName(archive)), packed);
  }
}
#endif

// A description is refused as it is parsed once it lists more frames than an archive holds,
// holds far more values than those need, or nests deeper than its form.
TEST(HostileFilesTest, SheetDescriptionsBeyondAnyArchiveAreRefusedWhileParsed) {
  // For a count of 2 the frames read {"a_0.png":0,"a_1.png":0}. The value 0 is no frame
  // description, which keeps the text small and gives the parser something to refuse even when the
  // count is allowed.
  const auto many_frames = [](std::size_t count) {
    std::string text = R"({"meta":{"image":"a.png"},"frames":{)";
    for (std::size_t i = 0; i < count; ++i) {
      text += (i > 0 ? ",\"a_" : "\"a_") + std::to_string(i) + ".png\":0";
    }
    return text + "}}";
  };
  // Puts `count` ones in an array under "meta", with no frames at all, so only the number of
  // values can be at fault. The first is written before the loop, so count must be at least 1.
  const auto many_values = [](std::size_t count) {
    std::string values = "1";
    for (std::size_t i = 1; i < count; ++i) values += ",1";
    return R"({"meta":{"image":"a.png","x":[)" + values + R"(]},"frames":{}})";
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // 65,536 is the first count past the limit; the text further down, with 65,535, checks the other
  // side. 2,200,000 values would be over 33 for each of 65,535 frames. The last text opens 40
  // arrays inside the outer object, well past 16 levels, and closes them again, so it is valid
  // JSON and refused only for its depth.
  const Case cases[] = {
      {many_frames(65'536), "more than 65,535 frames listed"},
      {many_values(2'200'000), "values, far more than 65,535 frames need"},
      {R"({"meta":{"image":"a.png"},"frames":{},"x":)" + std::string(40, '[') +
           std::string(40, ']') + "}",
       "nested deeper than 16 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string error = CaughtMessage<SheetError>([&] {
      // The parser takes bytes with a length, so the string's characters are viewed as unsigned
      // bytes without copying; the string must outlive the call.
      ParseSheetJson({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()});
    });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // At the limit, the count is no refusal: the entries are read (and refused as entries).
  const std::string at_limit = many_frames(65'535);
  const std::string error = CaughtMessage<SheetError>([&] {
    ParseSheetJson({reinterpret_cast<const std::uint8_t*>(at_limit.data()), at_limit.size()});
  });
  EXPECT_EQ(error.find("more than"), std::string::npos) << error;
}

}  // namespace
}  // namespace sprite2bmp
