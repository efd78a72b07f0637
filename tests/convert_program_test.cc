// The whole program over the in-memory file system: what it opens and writes, what it says on
// each stream, and its exit code.
#include "convert/convert_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "convert/convert_run.h"
#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::BuildArchive;
using test_support::BuildPalette;
using test_support::Bytes;
using test_support::DistinctColors;
using test_support::ExpectedReport;

// The result of one run inside the test process. The tests expect exit codes 0, 1 and 2, so -1
// cannot pass for one of them.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the program's main function with two sinks that collect its text. The file system keeps its
// files and log between calls, so a second run on the same one sees the outputs of the first and
// adds to the log. With the default delay of one second, a short run gives no progress line.
Ran RunTool(MemoryFileSystem& fs, std::initializer_list<const char*> texts, bool terminal = false,
            std::chrono::milliseconds progress_delay = std::chrono::seconds(1)) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  Ran ran;
  // The sinks hold a reference to the local result, so the console must not outlive this function.
  Console console(
      "sprite2bmp", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, terminal);
  ran.status = RunSprite2bmp(arguments, fs, console, test_support::kModule, progress_delay);
  return ran;
}

// For argument lists put together at run time. A braced list in a call still picks the overload
// above, because an initializer_list is a better match for it than a vector.
Ran RunTool(MemoryFileSystem& fs, const std::vector<const char*>& texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  Ran ran;
  Console console(
      "sprite2bmp", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, false);
  ran.status =
      RunSprite2bmp(arguments, fs, console, test_support::kModule, std::chrono::seconds(1));
  return ran;
}

// Looks for the part anywhere in the text; a test that cares about order searches from the last
// match itself.
bool Says(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// "a.dat" of two one-pixel images and the full palette "p".
MemoryFileSystem Inputs() {
  return test_support::InMemory(BuildArchive(3, 2, test_support::OnePixelImages(2)));
}

// The folders and files created, in order, each temporary file under the name it replaces.
std::vector<std::string> Creates(const MemoryFileSystem& fs) {
  std::vector<std::string> creates;
  for (const std::string& entry : fs.Log()) {
    // rfind with position 0 matches at the start of the entry only, so a file name that contains
    // "create " does not count.
    if (entry.rfind("create ", 0) == 0 || entry.rfind("folder ", 0) == 0) {
      creates.push_back(test_support::WithoutTemporarySuffix(entry));
    }
  }
  return creates;
}

// Compared with the raw log, without removing temporary suffixes, so the classic form must create
// its files directly under their final names. The palette appears twice because both arguments
// name it, and the archive is closed after the last image.
const std::vector<std::string> kClassicLog = {
    "open p",         "close p",       "open p",         "close p",       "open a.dat",
    "create a_0.bmp", "close a_0.bmp", "create a_1.bmp", "close a_1.bmp", "close a.dat"};

// Fixes three things at once for the classic form: the report on standard output, the sequence of
// opens and creates, and the messages on standard error. When arguments are missing, the usage
// line replaces the usual message about the file that did not open, so the user gets one line, not
// two.
TEST(Sprite2bmpProgramTest, ClassicFormKeepsItsOutputAndOpensAndAddsMessagesOnStandardError) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> arguments;
    std::string out;
    int status;
    std::vector<std::string> log;
    std::vector<std::string> err;  // parts of standard error, in order
    bool whole = false;            // err[0] is all of standard error
  };
  const Case cases[] = {
      {"success", {"a.dat", "p", "p"}, "", 0, kClassicLog, {}},
      {"missing palette",
       {"a.dat", "x", "p"},
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file x"),
       1,
       {"open x"},
       {"sprite2bmp: cannot open palette 'x': no such file\n"}},
      {"missing archive",
       {"x.dat", "p", "p"},
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file x.dat"),
       1,
       {"open p", "close p", "open p", "close p", "open x.dat"},
       {"cannot open archive 'x.dat': no such file"}},
      {"no arguments",
       {},
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file "),
       1,
       {"open "},
       {"sprite2bmp: missing ARCHIVE, PALETTE1 and PALETTE2; usage: sprite2bmp [OPTIONS] "
        "ARCHIVE PALETTE1 PALETTE2 (more: sprite2bmp --help)\n"},
       true},
      {"one missing",
       {"a.dat", "p"},
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file "),
       1,
       {"open p", "close p", "open "},
       {"sprite2bmp: missing PALETTE2; usage: sprite2bmp [OPTIONS] ARCHIVE PALETTE1 PALETTE2 "
        "(more: sprite2bmp --help)\n"},
       true},
      {"one missing, and the one given does not open: still one line",
       {"a.dat", "x"},
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file x"),
       1,
       {"open x"},
       {"sprite2bmp: missing PALETTE2; usage: sprite2bmp [OPTIONS] ARCHIVE PALETTE1 PALETTE2 "
        "(more: sprite2bmp --help)\n"},
       true},
      {"arguments after the third",
       {"a.dat", "p", "p", "b.dat", "c.dat"},
       "",
       0,
       kClassicLog,
       {"warning: ignored the arguments after PALETTE2: 'b.dat' 'c.dat'",
        "sprite2bmp --palettes PALETTE1 PALETTE2 ARCHIVE..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Inputs();
    const Ran ran = RunTool(fs, c.arguments);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(fs.Log(), c.log);
    std::size_t at = 0;
    for (const std::string& part : c.err) {
      // The search goes on from the last match, which enforces the order of the parts. Once a part
      // is missing, the position is npos and the later ones fail as well.
      at = ran.err.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << "\nin: " << ran.err;
    }
    // A case without expected parts demands silence, not merely the absence of a certain text.
    if (c.err.empty()) {
      EXPECT_EQ(ran.err, "");
    }
    if (c.whole) {
      EXPECT_EQ(ran.err, c.err[0]);
    }
  }
}

TEST(Sprite2bmpProgramTest, WriteFailuresGiveTheirCause) {
  MemoryFileSystem fs = Inputs();
  // The first image takes 78 of the 100 bytes. The 22 left are too few for the second, so the
  // message names a_1.bmp.
  fs.SetFreeSpace(100);
  const Ran ran = RunTool(fs, {"a.dat", "p", "p"});
  EXPECT_EQ(ran.out, ExpectedReport("EWriteError", "00401C30", "Stream write error"));
  EXPECT_EQ(ran.err, "sprite2bmp: cannot write 'a_1.bmp': disk full\n");
}

// A palette taken as the archive, and a shell wildcard that put a second archive in the place of
// the first palette: both convert, with warnings; --strict refuses them and writes nothing.
TEST(Sprite2bmpProgramTest, LikelyMistakesWarnAndStrictRefuses) {
  // Every case below runs in three modes: no option, -q and --strict. The two flags say when a
  // refusal comes and whether the file taken as the archive looks like one at all.
  struct Case {
    const char* what;
    std::vector<const char*> arguments;
    std::vector<std::string> warnings;
    // True where the mistake shows in the files' contents, so --strict has to read them first;
    // false where the arguments alone reveal it.
    bool opens_before_refusing;
    bool not_an_archive;  // refused with any option but --strict, which refuses it first
  };
  const Case cases[] = {
      {"wrong order",
       {"low.pal", "high.pal", "a.dat"},
       {"palette 'a.dat' is 22 bytes long, not 2058",
        "archive 'low.pal': the index of 288 images needs 2308 bytes, but the file has 2058"},
       true,
       true},
      {"wildcard",
       {"a.dat", "b.dat", "low.pal", "high.pal"},
       {"ignored the argument after PALETTE2: 'high.pal'; to convert several archives: "
        "sprite2bmp --palettes",
        "palette 'b.dat' is 22 bytes long, not 2058"},
       false,
       false},
      {"archive named as a palette",
       {"a.dat", "a.dat", "low.pal"},
       {"'a.dat' is given both"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* mode : {"", "-q", "--strict"}) {
      SCOPED_TRACE(mode);
      MemoryFileSystem fs;
      // Both archives get the same 22 bytes, so either one taken as a palette gives the same size
      // warning.
      const Bytes archive = BuildArchive(3, 2, test_support::OnePixelImages(2));
      fs.AddFile("a.dat"_fn, archive);
      fs.AddFile("b.dat"_fn, archive);
      // Taken as an archive, the palette's first bytes say 288 images in a 2 x 2 frame.
      Bytes low = BuildPalette(DistinctColors());
      // The index of 288 entries would need 4 + 288 x 8 = 2308 bytes, more than the palette's
      // 2058, which gives the second warning of the first case.
      std::copy_n(Bytes{0x01, 0x20, 2, 2}.begin(), 4, low.begin());
      fs.AddFile("low.pal"_fn, low);
      fs.AddFile("high.pal"_fn, BuildPalette(DistinctColors()));
      std::vector<FileName> arguments;
      // An empty mode must add nothing, because an empty argument would count as the archive.
      if (*mode != '\0') arguments.push_back(AsciiFileName(mode));
      for (const char* argument : c.arguments) arguments.push_back(AsciiFileName(argument));
      std::string out;
      std::string err;
      Console console(
          "sprite2bmp", [&](std::string_view text) { out += text; },
          [&](std::string_view text) { err += text; }, false);
      const int status = RunSprite2bmp(arguments, fs, console, test_support::kModule);

      const bool strict = std::string(mode) == "--strict";
      // Checked for -q only: without an option the classic form converts such a file with
      // warnings, and --strict refuses it for those warnings.
      const bool no_archive = c.not_an_archive && std::string(mode) == "-q";
      // A refusal before the files are opened gives only the warnings found by then.
      const std::size_t given = strict && !c.opens_before_refusing ? 1 : c.warnings.size();
      for (std::size_t w = 0; w < given; ++w) {
        // The comparison works both ways: the warning must be there without -q and must be absent
        // with it.
        EXPECT_EQ(Says(err, "sprite2bmp: warning: " + c.warnings[w]), std::string(mode) != "-q")
            << err;
      }
      EXPECT_EQ(out, "") << "standard output stays the report's";
      EXPECT_EQ(status, strict || no_archive ? 1 : 0);
      // Files appear exactly when the run is not refused; a warning alone does not stop the
      // conversion.
      EXPECT_EQ(Creates(fs).empty(), strict || no_archive) << "warnings change nothing written";
      EXPECT_EQ(Says(err,
                     "'low.pal' is not an image archive (2,058 bytes; its header announces "
                     "288 images); nothing written (--force converts it anyway)"),
                no_archive)
          << err;
      if (strict) {
        EXPECT_TRUE(Says(err, "--strict")) << err;
        // Where the arguments gave the mistake away, a strict run must end before opening a single
        // file.
        EXPECT_EQ(fs.Log().empty(), !c.opens_before_refusing);
      }
    }
  }
}

// The in-memory file system finds files by their exact name, so the separator must be the one the
// program itself puts in: a backslash on Windows, a slash elsewhere.
FileName InFolder(const char* folder, const char* name) {
  return AsciiFileName(folder) + FileName(1, std::filesystem::path::preferred_separator) +
         AsciiFileName(name);
}

// -n, a file that cannot be an archive, and options after the operands, in the command lines
// users type: what each says, its exit
// code, and that a refusal leaves every file as it was and adds none.
TEST(Sprite2bmpProgramTest, NoClobberNotAnArchiveAndOptionsAfterTheOperands) {
  struct Case {
    const char* what;
    // The entry "out" is not a file: it moves the names after it into that folder.
    std::vector<const char*> existing;  // output files there before, edited by the user
    std::vector<const char*> arguments;
    int status;
    std::string err;
  };
  // Messages show names in their printable form, and the separator differs by platform, so the
  // expected text is built from the same function.
  const std::string out_0 = NameForReport(InFolder("out", "a_0.bmp"));
  // With -n one existing file is enough to stop the whole archive. The message names the first and
  // counts the others, so two existing frames give "and 1 more". In the sheet case, pages of one
  // pixel force the two images onto two pages, and it is the second that exists.
  const Case cases[] = {
      {"-n, a frame edited beside the archive",
       {"a_1.bmp"},
       {"-n", "a.dat", "p", "p"},
       1,
       "sprite2bmp: -n: 'a_1.bmp' exists; nothing written for 'a.dat' (leave out -n to replace "
       "them, or choose another folder with -o)\n"},
      {"-n, every frame there in the output folder",
       {"out", "a_0.bmp", "a_1.bmp"},
       {"-n", "-o", "out", "a.dat", "p", "p"},
       1,
       "sprite2bmp: -n: '" + out_0 +
           "' exists (and 1 more of the files to write); nothing written for 'a.dat' (leave out "
           "-n to replace them, or choose another folder with -o)\n"},
      {"-n, nothing in the way", {}, {"--no-clobber", "a.dat", "p", "p"}, 0, ""},
      {"-n, the second of two sheet pages there",
       {"a-1.png"},
       {"-n", "--sheet", "--max-size", "1", "a.dat", "p", "p"},
       1,
       "sprite2bmp: -n: 'a-1.png' exists; nothing written for 'a.dat' (leave out -n to replace "
       "them, or choose another folder with -o)\n"},
      {"--palettes and a file a wildcard matched",
       {},
       {"-q", "--palettes", "p", "p", "scores.dat"},
       1,
       "sprite2bmp: 'scores.dat' is not an image archive (6 bytes; its header announces 5 "
       "images); nothing written (--force converts it anyway)\n"},
      {"-o and the same file",
       {},
       {"-q", "-o", "out", "scores.dat", "p", "p"},
       1,
       "sprite2bmp: 'scores.dat' is not an image archive (6 bytes; its header announces 5 "
       "images); nothing written (--force converts it anyway)\n"},
      {"--force converts it", {}, {"-q", "--force", "scores.dat", "p", "p"}, 0, ""},
      {"options after the operands",
       {},
       {"a.dat", "p", "p", "-o", "my out", "-f", "png"},
       0,
       "sprite2bmp: warning: ignored the arguments after PALETTE2: '-o' 'my out' '-f' 'png'; "
       "options go before the archive: sprite2bmp -o 'my out' -f png a.dat p p\n"},
      {"options after the operands, --strict",
       {},
       {"--strict", "a.dat", "p", "p", "-q"},
       1,
       "sprite2bmp: warning: ignored the argument after PALETTE2: '-q'; options go before the "
       "archive: sprite2bmp -q a.dat p p\nsprite2bmp: --strict: nothing converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Inputs();
    // Five index entries would need 4 + 5 x 8 = 44 bytes, but the file has 6.
    fs.AddFile("scores.dat"_fn, Bytes{0, 5, 2, 2, 'h', 'i'});  // 5 images announced, no index
    const char* folder = nullptr;
    for (const char* name : c.existing) {
      if (std::string(name) == "out") {
        folder = name;
        continue;
      }
      // The four bytes stand for the user's edit; they are no picture, so an overwritten file
      // cannot look the same.
      fs.AddFile(folder ? InFolder(folder, name) : AsciiFileName(name), Bytes{'e', 'd', 'i', 't'});
    }
    std::map<FileName, Bytes> before;
    // Copies the contents, not just the names, so a file rewritten in place is noticed too.
    for (const FileName& name : fs.Names()) before[name] = *fs.Contents(name);
    std::vector<FileName> arguments;
    for (const char* argument : c.arguments) arguments.push_back(AsciiFileName(argument));
    Ran ran;
    Console console(
        "sprite2bmp", [&](std::string_view text) { ran.out += text; },
        [&](std::string_view text) { ran.err += text; }, false);
    ran.status = RunSprite2bmp(arguments, fs, console, test_support::kModule);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.out, "");
    // A refused run must leave names and contents as they were; a run that succeeds must have
    // created something, so that its empty error text does not hide a run that did nothing.
    if (c.status != 0) {
      std::map<FileName, Bytes> after;
      for (const FileName& name : fs.Names()) after[name] = *fs.Contents(name);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_FALSE(Creates(fs).empty());
    }
  }
  // The classic form converts such a file as ever, with its warnings.
  MemoryFileSystem fs = Inputs();
  fs.AddFile("scores.dat"_fn, Bytes{0, 5, 2, 2, 'h', 'i'});
  const Ran ran = RunTool(fs, {"scores.dat", "p", "p"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(Says(ran.err, "warning: archive 'scores.dat'")) << ran.err;
  // One file for each of the five announced images, although the file holds no index for them.
  EXPECT_EQ(Creates(fs).size(), 5u);
}

// With -o the folder part of the archive's path is dropped: data/pack.dat gives out/pack_0.bmp.
// The folder is created before the first image and after the inputs are open.
TEST(Sprite2bmpProgramTest, OutputFolderHoldsTheImagesUnderTheArchivesOwnName) {
  MemoryFileSystem fs = Inputs();
  fs.AddFile("data/pack.dat"_fn, BuildArchive(3, 2, test_support::OnePixelImages(2)));
  const Ran ran = RunTool(fs, {"-o", "out", "data/pack.dat", "p", "p"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Creates(fs), (std::vector<std::string>{
                             "folder out", "create " + NameForReport(InFolder("out", "pack_0.bmp")),
                             "create " + NameForReport(InFolder("out", "pack_1.bmp"))}));
  ASSERT_GE(fs.Log().size(), 5u);
  // Entries 0 to 3 open and close the palette twice, so the archive is the fifth entry.
  EXPECT_EQ(fs.Log()[4], "open data/pack.dat") << "the folder is made once the inputs are read";
  // The same archive contents converted the classic way, as a reference: the option may change
  // where a file goes but not its bytes.
  MemoryFileSystem classic = Inputs();
  RunTool(classic, {"a.dat", "p", "p"});
  EXPECT_EQ(*fs.Contents(InFolder("out", "pack_1.bmp")), *classic.Contents("a_1.bmp"_fn));

  MemoryFileSystem refusing = Inputs();
  // The refused attempt is still logged, so the one entry expected at the end is the folder
  // itself, with no image after it.
  refusing.RefuseCreating("out"_fn);
  const Ran refused = RunTool(refusing, {"--output", "out", "a.dat", "p", "p"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, ExpectedReport("EFCreateError", "00401B20", "Cannot create file out"));
  EXPECT_EQ(refused.err, "sprite2bmp: cannot create folder 'out': refused\n");
  EXPECT_EQ(Creates(refusing), std::vector<std::string>{"folder out"});
}

// Every archive is converted as a classic run converts it alone, whatever the number of jobs;
// one that fails ends with its report and the others go on.
TEST(Sprite2bmpProgramTest, ManyArchivesConvertAsEachAloneWould) {
  // The missing archive stands in the middle, so there is work before and after the failure.
  const char* const names[] = {"a.dat", "b.dat", "missing.dat", "c.dat", "d.dat"};
  auto with_archives = [&] {
    MemoryFileSystem fs = Inputs();
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (std::string(names[i]) == "missing.dat") continue;
      // The number of images follows from the position: a has 1, b has 2, c has 4 and d has 5. The
      // uneven sizes let jobs finish at different times.
      fs.AddFile(AsciiFileName(names[i]), BuildArchive(3, 2, test_support::OnePixelImages(i + 1)));
    }
    return fs;
  };
  MemoryFileSystem alone = with_archives();
  std::string reports;
  // The classic runs share one file system, as their outputs have different names. Joined in
  // argument order, their standard output is what the single run below must print, even if the
  // jobs finish in another order.
  for (const char* name : names) reports += RunTool(alone, {name, "p", "p"}).out;

  for (const char* jobs : {"1", "2", "4"}) {
    SCOPED_TRACE(jobs);
    MemoryFileSystem fs = with_archives();
    const Ran ran = RunTool(fs, {"-j", jobs, "--palettes", "p", "p", "a.dat", "b.dat",
                                 "missing.dat", "c.dat", "d.dat"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, reports);
    EXPECT_EQ(ran.err, "sprite2bmp: cannot open archive 'missing.dat': no such file\n");
    // The same set of names in both file systems means no output is missing and no temporary file
    // is left over.
    EXPECT_EQ(fs.Names(), alone.Names());
    for (const FileName& name : alone.Names()) EXPECT_EQ(*fs.Contents(name), *alone.Contents(name));
    // Each archive's own files are written in image order.
    std::vector<std::string> d_creates;
    // With several jobs, entries of different archives may mix in the log, so the order is checked
    // within one archive. The last one, d.dat, has the most images.
    for (const std::string& entry : Creates(fs)) {
      if (entry.rfind("create d_", 0) == 0) d_creates.push_back(entry);
    }
    EXPECT_EQ(d_creates,
              (std::vector<std::string>{"create d_0.bmp", "create d_1.bmp", "create d_2.bmp",
                                        "create d_3.bmp", "create d_4.bmp"}));
  }
}

// Jobs take the archives in turn as they free up: while one job is held opening the first
// archive, the other converts every archive after it, however many.
TEST(Sprite2bmpProgramTest, AnArchiveThatTakesLongHoldsUpNoOther) {
  // Ten archives for two jobs, so that a fixed share or a small look-ahead per job would leave
  // some of them waiting.
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat",
                                          "f.dat", "g.dat", "h.dat", "i.dat", "j.dat"};
  MemoryFileSystem fs = Inputs();
  for (const std::string& name : names) {
    fs.AddFile(AsciiFileName(name), BuildArchive(3, 2, test_support::OnePixelImages(2)));
  }
  std::mutex mutex;
  std::condition_variable opened;
  std::set<FileName> seen;
  bool all_seen = true;
  // The callback runs in the job that is opening the file, so the shared set is guarded by the
  // mutex. It is called for the palette as well, which does no harm as the wait asks only for the
  // archives.
  fs.BeforeOpening([&](const FileName& name) {
    std::unique_lock lock(mutex);
    // The name is recorded before the wait, so a.dat counts as opened and does not wait for
    // itself.
    seen.insert(name);
    opened.notify_all();
    if (name != "a.dat"_fn) return;
    // The deadline only turns a run that would wait for ever into a failure.
    all_seen = opened.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::all_of(names.begin(), names.end(),
                         [&](const std::string& n) { return seen.count(AsciiFileName(n)) != 0; });
    });
  });
  std::vector<const char*> arguments = {"-j", "2", "--palettes", "p", "p"};
  // The pointers refer to the strings in names, which must stay unchanged until the run is over.
  for (const std::string& name : names) arguments.push_back(name.c_str());
  // The jobs' work is done when this returns, so the flag and the files can be read below without
  // the mutex.
  const Ran ran = RunTool(fs, arguments);
  EXPECT_TRUE(all_seen) << "the archives after the first waited for it";
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  for (const std::string& name : names) {
    // Number 1 is the second and last image, so its presence shows that the archive was converted
    // to the end.
    EXPECT_NE(fs.Contents(AsciiFileName(name.substr(0, 1) + "_1.bmp")), nullptr) << name;
  }
}

// Two archives and two jobs use the same short palette. The whole of standard error is compared,
// so a repeat for the second archive would fail.
TEST(Sprite2bmpProgramTest, APalettesWarningComesOncePerRun) {
  MemoryFileSystem fs = Inputs();
  fs.AddFile("b.dat"_fn, BuildArchive(3, 2, test_support::OnePixelImages(1)));
  fs.AddFile("short.pal"_fn, Bytes(100, 0));
  const Ran ran = RunTool(fs, {"-j", "2", "--palettes", "short.pal", "p", "a.dat", "b.dat"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "sprite2bmp: warning: palette 'short.pal' is 100 bytes long, not 2058\n");
}

// The clash is found from the names alone, before a file is opened, and ends with the usage code
// 2. Two archives clash if they share the output folder and the name without its extension:
// x/pack.dat and y/pack.dat do so only because -o puts their images together.
TEST(Sprite2bmpProgramTest, ArchivesThatWouldWriteTheSameFilesAreRefusedFirst) {
  struct Case {
    std::initializer_list<const char*> arguments;
    const char* said;
  };
  // In the last case the clash is between the first and third archives, so comparing neighbours
  // would miss it; a.dat and a.set would both write a_0.bmp.
  const Case cases[] = {
      {{"-o", "out", "--palettes", "p", "p", "x/pack.dat", "y/pack.dat"},
       "'x/pack.dat' and 'y/pack.dat'"},
      {{"--palettes", "p", "p", "a.dat", "./a.dat"}, "'a.dat' and './a.dat'"},
      {{"--palettes", "p", "p", "a.dat", "b.dat", "a.set"}, "'a.dat' and 'a.set'"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs = Inputs();
    const Ran ran = RunTool(fs, c.arguments);
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(Says(ran.err, c.said)) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(fs.Log().empty());
  }
}

TEST(Sprite2bmpProgramTest, UsageErrorsOpenNothing) {
  for (const auto& arguments : {std::initializer_list<const char*>{"--png", "a.dat", "p", "p"},
                                {"-j", "0", "a.dat", "p", "p"},
                                {"--palettes", "p", "p"},
                                {"-f", "bmp", "--indexed", "a.dat", "p", "p"}}) {
    MemoryFileSystem fs = Inputs();
    const Ran ran = RunTool(fs, arguments);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    // The message starts with the program's name and comes before the usage text, so the cause is
    // the first thing a user reads.
    EXPECT_EQ(ran.err.rfind("sprite2bmp: ", 0), 0u) << ran.err;
    EXPECT_TRUE(Says(ran.err, "\nUsage: sprite2bmp [OPTIONS] ARCHIVE PALETTE1 PALETTE2"))
        << ran.err;
    EXPECT_TRUE(fs.Log().empty());
  }
}

// Every pair of options that exclude each other, in either order: a usage error (exit 2) that
// names both, with nothing opened or written.
TEST(Sprite2bmpProgramTest, OptionsThatExcludeEachOtherAreRefusedNamingBoth) {
  struct Case {
    // The values belong to the option and move with it when the order is swapped.
    std::vector<const char*> first;  // the option and its values
    std::vector<const char*> second;
    const char* named = nullptr;  // how the message names the second, if not by its first word
  };
  const Case cases[] = {
      {{"--list"}, {"--output", "out"}},    {{"--list"}, {"--palette-out", "t.gpl"}},
      {{"--list"}, {"--format", "png"}},    {{"--list"}, {"--sheet"}},
      {{"--list"}, {"--manifest"}},         {{"--list"}, {"--no-clobber"}},
      {{"--list"}, {"--animate"}},          {{"--list"}, {"--indexed"}},
      {{"--list"}, {"--scale", "2"}},       {{"--list"}, {"--palettes", "p", "p"}},
      {{"--sheet"}, {"--manifest"}},        {{"--sheet"}, {"--format", "bmp"}, "--format bmp"},
      {{"--animate"}, {"--sheet"}},         {{"--animate"}, {"--manifest"}},
      {{"--animate"}, {"--format", "png"}}, {{"--animate"}, {"--indexed"}},
      {{"--manifest"}, {"--scale", "2"}},
  };
  for (const Case& c : cases) {
    // Usually the option's own word. For --format bmp the value is part of the conflict, so the
    // message must show it as well.
    const std::string second = c.named != nullptr ? c.named : c.second.front();
    SCOPED_TRACE(std::string(c.first.front()) + " with " + second);
    // Looking at the first option is enough, because the table puts --list first wherever it
    // occurs.
    const bool listing = std::string(c.first.front()) == "--list";
    for (const bool swapped : {false, true}) {
      // Both orders are tried, because a check made while reading the arguments could notice the
      // conflict in one order and miss it in the other.
      std::vector<const char*> arguments = swapped ? c.second : c.first;
      for (const char* text : swapped ? c.first : c.second) arguments.push_back(text);
      // --list takes archives only; the other forms ARCHIVE PALETTE1 PALETTE2.
      arguments.push_back("a.dat");
      if (!listing) arguments.insert(arguments.end(), {"p", "p"});
      MemoryFileSystem fs = Inputs();
      const Ran ran = RunTool(fs, arguments);
      EXPECT_EQ(ran.status, 2);
      EXPECT_EQ(ran.out, "");
      EXPECT_TRUE(Says(ran.err, c.first.front()) && Says(ran.err, second)) << ran.err;
      EXPECT_TRUE(fs.Log().empty()) << "opened or wrote a file";
    }
  }
}

TEST(Sprite2bmpProgramTest, IndexedWithoutAMagentaEntryWarnsAndWritesColoursOrStrictRefuses) {
  // The palette "p" has no magenta entry: uncovered pixels have no entry to take.
  for (const auto& form : {std::vector<const char*>{"-f", "png"}, {"--sheet"}}) {
    SCOPED_TRACE(form[0]);
    // Builds form, extra options, then operands. The operands have to come last, since an option
    // after the archive would be taken as a name.
    auto with = [&](std::vector<const char*> options) {
      options.insert(options.begin(), form.begin(), form.end());
      options.insert(options.end(), {"a.dat", "p", "p"});
      return options;
    };
    // The run without --indexed is the reference: when the palette cannot serve, the indexed run
    // must fall back to exactly these files.
    MemoryFileSystem colour_fs = Inputs();
    ASSERT_EQ(RunTool(colour_fs, with({})).status, 0);
    MemoryFileSystem fs = Inputs();
    const Ran ran = RunTool(fs, with({"--indexed"}));
    const char* const warning =
        "sprite2bmp: warning: 'a.dat': the colour table has no magenta entry for the uncovered "
        "pixels";
    EXPECT_TRUE(Says(ran.err, warning)) << ran.err;
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(fs.Names(), colour_fs.Names());
    for (const FileName& name : colour_fs.Names()) {
      EXPECT_EQ(*fs.Contents(name), *colour_fs.Contents(name)) << "not the colour run's file";
    }
    // A fresh file system, so that the empty list of creates below speaks for the strict run
    // alone.
    MemoryFileSystem strict_fs = Inputs();
    const Ran strict = RunTool(strict_fs, with({"--indexed", "--strict"}));
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(Says(strict.err, warning)) << strict.err;
    EXPECT_TRUE(Says(strict.err, "--strict: 'a.dat' is not converted; nothing written"))
        << strict.err;
    EXPECT_TRUE(Creates(strict_fs).empty());
  }
}

// --frames in every form: the files of the chosen images, under their own numbers, are those
// the whole run writes; numbers past the last image are a usage error that writes nothing.
TEST(Sprite2bmpProgramTest, FramesTakeTheChosenImagesUnderTheirNumbersInEveryForm) {
  // Five images, numbered 0 to 4, so 4 is the last valid number and 5 the first that is refused.
  auto five = [] {
    return test_support::InMemory(BuildArchive(3, 2, test_support::OnePixelImages(5)));
  };
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    MemoryFileSystem whole = five();
    ASSERT_EQ(RunTool(whole, {"-f", format, "a.dat", "p", "p"}).status, 0);
    MemoryFileSystem some = five();
    // "3-" runs to the last image, so the selection is 3, 4 and 1. The files are still created in
    // ascending order.
    const Ran ran = RunTool(some, {"-f", format, "--frames", "3-,1", "a.dat", "p", "p"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string ext = std::string(".") + format;
    EXPECT_EQ(Creates(some), (std::vector<std::string>{"create a_1" + ext, "create a_3" + ext,
                                                       "create a_4" + ext}));
    // Compared with the file of the same number from the full run, which would expose a selection
    // that renumbers its images from 0.
    for (const char* n : {"1", "3", "4"}) {
      const FileName name = AsciiFileName((std::string("a_") + n + ext).c_str());
      EXPECT_EQ(*some.Contents(name), *whole.Contents(name)) << n;
    }
  }
  {
    // The sheet's JSON lists frames by file name, so the two chosen images must appear as 0 and 2,
    // not 0 and 1.
    MemoryFileSystem fs = five();
    ASSERT_EQ(RunTool(fs, {"--sheet", "--frames", "0,2", "a.dat", "p", "p"}).status, 0);
    const Bytes& json = *fs.Contents("a.json"_fn);
    const nlohmann::json frames = nlohmann::json::parse(json.begin(), json.end())["frames"];
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames.contains("a_0.png") && frames.contains("a_2.png")) << frames;
  }
  {
    MemoryFileSystem fs = five();
    ASSERT_EQ(RunTool(fs, {"--manifest", "--frames", "4", "a.dat", "p", "p"}).status, 0);
    const Bytes& json = *fs.Contents("a.json"_fn);
    const nlohmann::json images = nlohmann::json::parse(json.begin(), json.end())["images"];
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]["image"], 4);
    EXPECT_EQ(images[0]["file"], "a_4.bmp");
    // Listing works on the same file system after the conversion; "1-2" includes both ends and
    // gives two entries.
    EXPECT_EQ(
        nlohmann::json::parse(
            RunTool(fs, {"-l", "--json", "--frames", "1-2", "a.dat"}).out)["archives"][0]["images"]
            .size(),
        2u);
  }
  // Shared by all the refusals below, so the one check for created files near the end covers every
  // run.
  MemoryFileSystem fs = five();
  // One wrong number spoils the selection: "2,9" writes nothing for image 2 either. "5-" is
  // refused although it is open-ended, because it starts past image 4.
  for (const auto& arguments :
       {std::initializer_list<const char*>{"--frames", "2,9", "a.dat", "p", "p"},
        {"--frames", "5-", "--palettes", "p", "p", "a.dat"},
        {"--sheet", "--frames", "9", "a.dat", "p", "p"}}) {
    const Ran ran = RunTool(fs, arguments);
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(Says(ran.err, "sprite2bmp: --frames: image ")) << ran.err;
    EXPECT_TRUE(Says(ran.err,
                     " is past the last image of 'a.dat', which has 5 images (0-4); "
                     "nothing written\n"))
        << ran.err;
  }
  // The listing's message lacks "nothing written", as a listing writes no files anyway.
  const Ran listed = RunTool(fs, {"-l", "--frames", "7", "a.dat"});
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(listed.err,
            "sprite2bmp: --frames: image 7 is past the last image of 'a.dat', which has 5 images "
            "(0-4)\n");
  EXPECT_TRUE(Creates(fs).empty());
  // The range is wrong in itself, so the message is about its form and suggests 2-4 instead of
  // naming an image.
  const Ran malformed = RunTool(fs, {"--frames", "4-2", "a.dat", "p", "p"});
  EXPECT_EQ(malformed.status, 2);
  EXPECT_TRUE(Says(malformed.err, "sprite2bmp: --frames: \"4-2\" runs backwards (write 2-4)\n"))
      << malformed.err;
}

// --animate writes STEM.png alone, under the rules of the other forms; its contents are read
// back by Docs.AnimationFramesAndScaleReadBack and the conversion fuzz target.
TEST(Sprite2bmpProgramTest, AnimationIsOneFileThatRefusesAsTheOtherFormsDo) {
  {
    MemoryFileSystem fs = Inputs();
    const Ran ran = RunTool(fs, {"--animate", "--scale", "2", "-o", "out", "a.dat", "p", "p"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Creates(fs), (std::vector<std::string>{
                               "folder out", "create " + NameForReport(InFolder("out", "a.png"))}));
    const Bytes& file = *fs.Contents(InFolder("out", "a.png"));
    // A PNG begins with 8 signature bytes and a 25-byte header chunk, 33 in all; something must
    // follow them.
    ASSERT_GT(file.size(), 33u);
    // Bytes 16 to 23 of a PNG are its width and height, four bytes each, high byte first: 3 x 2
    // doubled is 6 x 4.
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 24), (Bytes{0, 0, 0, 6, 0, 0, 0, 4}))
        << "3 x 2 frames at twice their size";
  }
  struct Case {
    const char* what;
    std::vector<const char*> arguments;
    int status;
    const char* err;  // a part of standard error
  };
  // Exit code 1 stands for a refusal that depends on the files, such as an existing animation or
  // an archive without images; 2 stands for options that cannot work together or have a value out
  // of range.
  const Case cases[] = {
      {"-n and the animation there",
       {"-n", "--animate", "a.dat", "p", "p"},
       1,
       "sprite2bmp: -n: 'a.png' exists; nothing written for 'a.dat'"},
      {"an archive without images",
       {"--animate", "none.dat", "p", "p"},
       1,
       "sprite2bmp: 'none.dat' has no images to animate; nothing written\n"},
      {"--fps alone", {"--fps", "5", "a.dat", "p", "p"}, 2, "--fps requires --animate"},
      {"--animate and --sheet", {"--animate", "--sheet", "a.dat", "p", "p"}, 2, "--sheet"},
      {"--animate and -f", {"--animate", "-f", "png", "a.dat", "p", "p"}, 2, "--format"},
      {"--scale on BMP files",
       {"--scale", "2", "a.dat", "p", "p"},
       2,
       "sprite2bmp: --scale: BMP files keep the frame's size; add -f png, --animate or --sheet\n"},
      {"--scale too large", {"-f", "png", "--scale", "9", "a.dat", "p", "p"}, 2, "--scale"},
      {"--scale and --manifest",
       {"-f", "png", "--manifest", "--scale", "2", "a.dat", "p", "p"},
       2,
       "--scale"},
      {"--fps 0", {"--animate", "--fps", "0", "a.dat", "p", "p"}, 2, "--fps"},
      {"pages smaller than one enlarged pixel",
       {"--sheet", "--scale", "4", "--max-size", "3", "a.dat", "p", "p"},
       2,
       "sprite2bmp: --max-size: pages of 3 pixels cannot hold one pixel 4 times larger; give "
       "--max-size 4 or more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Inputs();
    // Already there in every case: it is what -n runs into, and elsewhere it shows that a refused
    // run did not touch the picture.
    fs.AddFile("a.png"_fn, Bytes{'e', 'd', 'i', 't'});
    // A complete header with an image count of 0 and a 3 x 2 frame, so the archive is valid but
    // empty.
    fs.AddFile("none.dat"_fn, Bytes{0, 0, 3, 2});
    std::vector<FileName> arguments;
    for (const char* argument : c.arguments) arguments.push_back(AsciiFileName(argument));
    Ran ran;
    Console console(
        "sprite2bmp", [&](std::string_view text) { ran.out += text; },
        [&](std::string_view text) { ran.err += text; }, false);
    ran.status = RunSprite2bmp(arguments, fs, console, test_support::kModule);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_TRUE(Says(ran.err, c.err)) << ran.err;
    EXPECT_TRUE(Creates(fs).empty());
    EXPECT_EQ(*fs.Contents("a.png"_fn), (Bytes{'e', 'd', 'i', 't'}));
  }
}

// --sheet and --animate both write STEM.png: neither replaces the other's picture, each replaces
// its own.
TEST(Sprite2bmpProgramTest, SheetAndAnimationNeverReplaceEachOther) {
  struct Case {
    const char* what;
    std::vector<const char*> first;
    std::vector<const char*> second;
    // Null marks the pairs in which the second run may write: the same kind of picture again, or
    // another folder.
    const char* err;  // a part of standard error when the second refuses; null: it writes
  };
  // The refusal looks at what kind of picture a.png is, not just at its existence, so a sheet may
  // replace a sheet and an animation an animation. The many-archives form is tried as well, since
  // it must follow the same rule.
  const Case cases[] = {
      {"the animation after the sheet",
       {"--sheet", "a.dat", "p", "p"},
       {"--animate", "a.dat", "p", "p"},
       "sprite2bmp: --animate: 'a.png' is a picture but no animation (a sprite sheet?); the "
       "animation would replace it; nothing written for 'a.dat' (write the animation into another "
       "folder with -o FOLDER, or move 'a.png' away first)\n"},
      {"the sheet after the animation",
       {"--animate", "a.dat", "p", "p"},
       {"--sheet", "a.dat", "p", "p"},
       "sprite2bmp: --sheet: 'a.png' is an animation; the sheet would replace it; nothing written "
       "for 'a.dat'"},
      {"the animation after the sheet, in many archives",
       {"--sheet", "a.dat", "p", "p"},
       {"--palettes", "p", "p", "--animate", "a.dat"},
       "--animate: 'a.png' is a picture but no animation"},
      {"the animation after the sheet, in another folder",
       {"--sheet", "a.dat", "p", "p"},
       {"--animate", "-o", "out", "a.dat", "p", "p"},
       nullptr},
      {"the sheet after pages",
       {"--sheet", "--max-size", "4", "a.dat", "p", "p"},
       {"--sheet", "a.dat", "p", "p"},
       nullptr},
      {"the animation again",
       {"--animate", "a.dat", "p", "p"},
       {"--animate", "a.dat", "p", "p"},
       nullptr},
      {"the sheet again", {"--sheet", "a.dat", "p", "p"}, {"--sheet", "a.dat", "p", "p"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = Inputs();
    ASSERT_EQ(RunTool(fs, c.first).status, 0);
    // The pointer is null if the first run wrote no file of that name, as it may when a sheet is
    // split into pages.
    if (const Bytes* picture = fs.Contents("a.png"_fn)) {
      Bytes edited = *picture;  // as after an edit, of the same kind of picture
      // Flipping one bit makes the file differ from what the program writes. Otherwise a second
      // run of the same command would leave identical bytes and the check that something changed
      // could not tell it from a run that did nothing.
      edited.back() ^= 1;
      fs.AddFile("a.png"_fn, edited);
    }
    std::map<FileName, Bytes> before;
    for (const FileName& name : fs.Names()) before[name] = *fs.Contents(name);
    const Ran ran = RunTool(fs, c.second);
    std::map<FileName, Bytes> after;
    for (const FileName& name : fs.Names()) after[name] = *fs.Contents(name);
    // On a refusal the edited picture must still be there, bit for bit, and no other file may have
    // been added.
    if (c.err != nullptr) {
      EXPECT_EQ(ran.status, 1);
      EXPECT_TRUE(Says(ran.err, c.err)) << ran.err;
      EXPECT_EQ(after, before) << "nothing written";
    } else {
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_NE(after, before);
    }
  }
}

// Three images: stored; run-length past the frame's right edge, whose data runs up to the next
// image's offset, beyond the end of the file; data beyond the end of the file.
MemoryFileSystem ListedArchive() {
  MemoryFileSystem fs;
  // The header and three index entries take 4 + 3 x 8 = 28 bytes, so the first image's data starts
  // at 28 and the second's at 30, and the file ends at 36. The third image is given the offset
  // 5000 instead of its natural place.
  fs.AddFile("pack.dat"_fn, BuildArchive(8, 4,
                                         {{1, 2, 2, 1, {5, 6}},
                                          {7, 0, 3, 1, {0x03, 1, 2, 3, 0x00, 0x00}},
                                          {0, 0, 1, 1, {}, 5000}}));
  return fs;
}

TEST(Sprite2bmpProgramTest, ListsTheIndexAsAlignedRows) {
  MemoryFileSystem fs = ListedArchive();
  const Ran ran = RunTool(fs, {"--list", "pack.dat"});
  EXPECT_EQ(ran.status, 0);
  // The lengths come from the offsets: the second image runs to the next offset, 5000 - 30 = 4970,
  // and the last to the end of the file, 36 - 5000 = -4964. The second also leaves the frame, as
  // column 7 plus width 3 is 10 and the frame is 8 wide.
  EXPECT_EQ(
      ran.out,
      "pack.dat: 3 images, frame 8 x 4, 36 bytes\n"
      "image  x  y  width  height  offset  length  encoding    notes\n"
      "    0  1  2      2       1      28       2  stored\n"
      "    1  7  0      3       1      30    4970  run-length  outside the frame; data outside "
      "the file\n"
      "    2  0  0      1       1    5000   -4964  run-length  data outside the file\n");
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"open pack.dat", "close pack.dat"}));

  MemoryFileSystem short_index;
  // The header says 9 images, so the index needs 4 + 9 x 8 = 76 bytes; the listing must say so and
  // not read past the 6 there are.
  short_index.AddFile("s.dat"_fn, {0x00, 0x09, 0x10, 0x10, 1, 2});
  EXPECT_TRUE(Says(RunTool(short_index, {"-l", "s.dat"}).out,
                   "s.dat: 9 images, frame 16 x 16, 6 bytes\n"
                   "note: the index needs 76 bytes, more than the file has\n"));
}

TEST(Sprite2bmpProgramTest, ListsAsOneJsonDocument) {
  MemoryFileSystem fs = ListedArchive();
  const Ran ran = RunTool(fs, {"-l", "--json", "pack.dat", "missing.dat"});
  // One archive that does not open makes the exit code 1, but the other is still listed and the
  // output stays a complete document.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "sprite2bmp: cannot open archive 'missing.dat': no such file\n");
  const nlohmann::json document = nlohmann::json::parse(ran.out);
  ASSERT_EQ(document["archives"].size(), 2u);
  const nlohmann::json& pack = document["archives"][0];
  EXPECT_EQ(pack["archive"], "pack.dat");
  EXPECT_EQ(pack["file_size"], 36);
  EXPECT_EQ(pack["image_count"], 3);
  EXPECT_EQ(pack["frame_width"], 8);
  EXPECT_EQ(pack["frame_height"], 4);
  // The first byte after the index: 4 + 3 x 8 = 28.
  EXPECT_EQ(pack["index_end"], 28);
  EXPECT_EQ(pack["notes"], nlohmann::json::array());
  ASSERT_EQ(pack["images"].size(), 3u);
  EXPECT_EQ(pack["images"][0], nlohmann::json::parse(R"({"image": 0, "x": 1, "y": 2, "width": 2,
      "height": 1, "offset": 28, "length": 2, "encoding": "stored", "notes": []})"));
  // In JSON the notes are fixed words with hyphens, unlike the phrases in the table, so a change
  // of one does not have to change the other.
  EXPECT_EQ(pack["images"][1]["notes"],
            nlohmann::json::array({"outside-frame", "data-outside-file"}));
  EXPECT_EQ(pack["images"][2]["notes"], nlohmann::json::array({"data-outside-file"}));
  EXPECT_EQ(pack["images"][2]["length"], -4964);
  // The failed archive keeps its place in the list with an error in place of its details, so
  // entries still match the arguments one to one.
  EXPECT_EQ(document["archives"][1],
            nlohmann::json::parse(R"({"archive": "missing.dat", "error": "no such file"})"));
}

TEST(Sprite2bmpProgramTest, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  using std::chrono::milliseconds;
  MemoryFileSystem fs = Inputs();
  // A delay of 0 makes the line appear even in a run this short; with the usual second it would
  // not be seen.
  const Ran shown = RunTool(fs, {"a.dat", "p", "p"}, true, milliseconds(0));
  const std::string line = "sprite2bmp: 1 of 1 archive, 2 images";
  // The line is erased by going back to its start, writing as many spaces as it is long, and going
  // back again, so later output starts on a clean line.
  EXPECT_EQ(shown.err, "\r" + line + "\r" + std::string(line.size(), ' ') + "\r")
      << "the last state, then erased";
  EXPECT_EQ(shown.out, "");
  // Not a terminal: the carriage returns would end up in a log file or pipe, so even a delay of 0
  // gives nothing.
  EXPECT_EQ(RunTool(fs, {"a.dat", "p", "p"}, false, milliseconds(0)).err, "");
  EXPECT_EQ(RunTool(fs, {"-q", "a.dat", "p", "p"}, true, milliseconds(0)).err, "");
}

}  // namespace
}  // namespace sprite2bmp
