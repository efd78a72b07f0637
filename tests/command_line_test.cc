// The built program's new command line, run as a user would: standard output stays the classic
// one whatever goes to standard error, causes in the system's words, folders, many archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/platform.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

namespace fs = std::filesystem;
using test_support::BuildArchive;
using test_support::BuildPalette;
using test_support::Bytes;
using test_support::DistinctColors;
using test_support::ExpectedReport;
using test_support::ProgramRun;

// Gives a test a fresh folder with two archives, a good palette, a palette that can pass for an
// archive, and a folder named like a palette. The program gets that folder as its working
// directory, so the relative names in the arguments come back unchanged in the expected messages.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("sprite2bmp_options");
    fs::create_directories(dir_ / "sub");
    fs::create_directories(dir_ / "folder.pal");
    Write("a.dat", BuildArchive(3, 2, test_support::OnePixelImages(2)));
    Write("sub/b.dat", BuildArchive(3, 2, test_support::OnePixelImages(3)));
    Write("p.pal", BuildPalette(DistinctColors()));
    // Taken as an archive, this palette's first bytes say 288 images in a 2 x 2 frame.
    Bytes low = BuildPalette(DistinctColors());
    // The temporary lives until the end of the full expression, so its iterator stays valid for
    // the whole copy. Read high byte first, 0x01 0x20 is 256 + 32 = 288.
    std::copy_n(Bytes{0x01, 0x20, 2, 2}.begin(), 4, low.begin());
    Write("low.pal", low);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const fs::path& name, const Bytes& bytes) const {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program is started. Binary mode keeps Windows from turning a 0x0A byte into
    // two bytes.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  ProgramRun Run(const std::string& arguments, bool keep_errors = true) const {
    return test_support::RunProgramWithErrors(SPRITE2BMP_EXECUTABLE, AsciiFileName(arguments), dir_,
                                              keep_errors);
  }

  // Every file under the folder with its size, to compare two runs' leavings.
  std::map<std::string, std::uintmax_t> Files() const {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) {
        // generic_string gives forward slashes on both platforms, so a key reads "sub/b.dat" on
        // Windows too.
        files[fs::relative(entry.path(), dir_).generic_string()] = entry.file_size();
      }
    }
    return files;
  }

  void RemoveImages() const {
    // Files() has finished its walk before the first removal, so nothing is deleted under a live
    // directory iterator.
    for (const auto& [name, size] : Files()) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") fs::remove(dir_ / name);
    }
  }

  fs::path dir_;
};

bool Says(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs a command line twice, with standard error kept and then not, and compares output, exit
// code, and file names with sizes. The images are removed before either run; otherwise a second
// run that wrote nothing would still match what the first one left behind.
TEST_F(CommandLineTest, StandardOutputIsTheSameWithAndWithoutTheMessages) {
  struct Case {
    const char* what;
    const char* arguments;
    std::string out;
    int status;
    const char* said;  // on standard error, when kept
  };
  // In the last two cases a file stands in the wrong place and the run still ends with 0. In the
  // last, a.dat is the second palette: 4 header bytes, 2 index entries of 8 and 2 data bytes make
  // the 22 in the warning.
  const Case cases[] = {
      {"success", "a.dat p.pal p.pal", "", 0, nullptr},
      {"missing palette", "a.dat missing.pal p.pal",
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file missing.pal"), 1,
       "sprite2bmp: cannot open palette 'missing.pal': "},
      {"folder as palette", "a.dat folder.pal p.pal",
       ExpectedReport("EFOpenError", "00401A10", "Cannot open file folder.pal"), 1,
       "sprite2bmp: cannot open palette 'folder.pal': is a folder"},
      {"no arguments", "", ExpectedReport("EFOpenError", "00401A10", "Cannot open file "), 1,
       "sprite2bmp: missing ARCHIVE, PALETTE1 and PALETTE2"},
      {"wildcard", "a.dat sub/b.dat p.pal p.pal", "", 0,
       "sprite2bmp: warning: ignored the argument after PALETTE2: 'p.pal'"},
      {"wrong order", "low.pal p.pal a.dat", "", 0,
       "sprite2bmp: warning: palette 'a.dat' is 22 bytes long, not 2058"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveImages();
    const ProgramRun with = Run(c.arguments);
    const auto files = Files();
    RemoveImages();
    const ProgramRun without = Run(c.arguments, false);
    EXPECT_EQ(with.out, c.out);
    EXPECT_EQ(without.out, with.out);
    EXPECT_EQ(with.status, c.status);
    EXPECT_EQ(without.status, with.status);
    EXPECT_EQ(Files(), files);
    if (c.said != nullptr) {
      EXPECT_TRUE(Says(with.err, c.said)) << with.err;
    } else {
      EXPECT_FALSE(Says(with.err, "sprite2bmp")) << with.err;
    }
  }
}

TEST_F(CommandLineTest, CausesComeFromTheSystem) {
  const ProgramRun missing = Run("a.dat p.pal missing.pal");
  // The text after this opening is the platform's own wording, so it is not compared; a message
  // with nothing between the colon and the newline would put the newline at 0 and fail.
  const std::string opening = "sprite2bmp: cannot open palette 'missing.pal': ";
  ASSERT_TRUE(Says(missing.err, opening)) << missing.err;
  const std::string cause = missing.err.substr(missing.err.find(opening) + opening.size());
  EXPECT_GT(cause.find('\n'), 3u) << "the system's words for a missing file: " << cause;

  // The hold lasts to the end of the test body, so it is gone when TearDown deletes the folder.
  const test_support::ForeignHold hold(dir_ / "a.dat");
  ASSERT_TRUE(hold.held());
  EXPECT_TRUE(Says(Run("a.dat p.pal p.pal").err,
                   "sprite2bmp: cannot open archive 'a.dat': held by another program\n"));
}

#ifndef _WIN32
TEST_F(CommandLineTest, AFullDiskIsNamed) {
  // Writing to /dev/full fails with "no space left", so image 0 is saved normally and image 1
  // meets the full disk. Removing the folder later deletes the link, not the device.
  fs::create_symlink("/dev/full", dir_ / "a_1.bmp");
  const ProgramRun run = Run("a.dat p.pal p.pal");
  EXPECT_EQ(run.out, ExpectedReport("EWriteError", "00401C30", "Stream write error"));
  EXPECT_EQ(run.err, "sprite2bmp: cannot write 'a_1.bmp': No space left on device\n");
}
#endif

TEST_F(CommandLineTest, ConvertsManyArchivesIntoACreatedFolder) {
  // The missing archive sits between two good ones: the exit code becomes 1, yet b.dat must still
  // be converted. Its images land directly in out/deep, without the "sub" of its own path.
  const ProgramRun run = Run("-j 2 -o out/deep --palettes p.pal p.pal a.dat missing.dat sub/b.dat");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, ExpectedReport("EFOpenError", "00401A10", "Cannot open file missing.dat"));
  for (const char* name : {"a_0", "a_1", "b_0", "b_1", "b_2"}) {
    // Three pixels take 9 bytes, padded to 12 per row; two rows after the 54 header bytes make 78.
    EXPECT_EQ(fs::file_size(dir_ / "out/deep" / (std::string(name) + ".bmp")), 54u + 2 * 12)
        << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "a_0.bmp"));

  // Here -o names an existing file, so the folder cannot be made. The cause after the colon is
  // left unchecked because its words are the system's.
  const ProgramRun in_the_way = Run("-o p.pal a.dat p.pal p.pal");
  EXPECT_EQ(in_the_way.status, 1);
  EXPECT_EQ(in_the_way.out,
            ExpectedReport("EFCreateError", "00401B20", "Cannot create file p.pal"));
  EXPECT_TRUE(Says(in_the_way.err, "sprite2bmp: cannot create folder 'p.pal': ")) << in_the_way.err;
}

#ifdef _WIN32
// Option values take the same way as the operands: any Unicode name works.
TEST_F(CommandLineTest, OptionsTakeAnyUnicodeName) {
  // The last character lies outside the 16-bit range and takes two UTF-16 units, so a conversion
  // that treats units one by one would show up here.
  const std::wstring folder = L"\u65E5\u672C \U0001F600";
  Write(L"\u0416.pal", BuildPalette(DistinctColors()));
  fs::copy_file(dir_ / "a.dat", dir_ / L"\u00E9t\u00E9.dat");
  const ProgramRun run = test_support::RunProgramWithErrors(
      SPRITE2BMP_EXECUTABLE,
      L"-o \"" + folder + L"\" --palettes \u0416.pal \u0416.pal \u00E9t\u00E9.dat", dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(dir_ / folder / L"\u00E9t\u00E9_1.bmp"), 54u + 2 * 12);
}
#endif

TEST_F(CommandLineTest, UsageErrorsAndStrictRefusalsWriteNothing) {
  // One snapshot serves the three runs below, so a file left by an early one fails the check at
  // the end. A usage error exits with 2, a refusal by --strict with 1.
  const auto before = Files();
  const ProgramRun unknown = Run("--png a.dat p.pal p.pal");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(Says(unknown.err, "--png")) << unknown.err;
  EXPECT_TRUE(Says(unknown.err, "Usage: sprite2bmp")) << unknown.err;

  const ProgramRun wrong_order = Run("--strict low.pal p.pal a.dat");
  EXPECT_EQ(wrong_order.status, 1);
  EXPECT_EQ(wrong_order.out, "");
  EXPECT_TRUE(Says(wrong_order.err, "--strict")) << wrong_order.err;
  const ProgramRun wildcard = Run("--strict a.dat sub/b.dat p.pal p.pal");
  EXPECT_EQ(wildcard.status, 1);
  EXPECT_EQ(Files(), before);
}

TEST_F(CommandLineTest, ListsAsJsonAndWritesNothing) {
  const auto before = Files();
  const ProgramRun run = Run("--list --json a.dat sub/b.dat");
  EXPECT_EQ(run.status, 0) << run.err;
  // parse throws on text that is not one JSON document, so a stray message on standard output
  // fails the test.
  const nlohmann::json document = nlohmann::json::parse(run.out);
  ASSERT_EQ(document["archives"].size(), 2u);
  EXPECT_EQ(document["archives"][1]["archive"], "sub/b.dat");
  EXPECT_EQ(document["archives"][1]["images"].size(), 3u);
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace sprite2bmp
