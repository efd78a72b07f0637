// The built program, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/platform.h"
#include "support/reports.h"

#ifdef _WIN32
#include "io/win32_file_name.h"
#endif

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::BuildArchive;
using test_support::BuildPalette;
using test_support::Bytes;
using test_support::DistinctColors;

using test_support::ExpectedReport;

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("sprite2bmp_cli");
    std::filesystem::create_directories(dir_ / "old.set");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the tool in dir_ and returns its standard output; `status` gets the exit code.
  std::string Run(const FileName& arguments, int& status) const {
    return test_support::RunProgram(SPRITE2BMP_EXECUTABLE, arguments, dir_, status);
  }

  void Write(const std::filesystem::path& name, const Bytes& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
};

TEST_F(ExecutableTest, PrintsTheReportAndExitsWithOne) {
  int status = 0;
  EXPECT_EQ(Run(""_fn, status), ExpectedReport("EFOpenError", "00401A10", "Cannot open file "));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Run("old.set/pack missing.pal p2"_fn, status),
            ExpectedReport("EFOpenError", "00401A10", "Cannot open file missing.pal"));
  EXPECT_EQ(status, 1);
}

TEST_F(ExecutableTest, ConvertsNextToTheArchiveAndStaysSilent) {
  Write("old.set/pack", BuildArchive(4, 4, test_support::OnePixelImages(2)));
  Write("p.pal", BuildPalette(DistinctColors()));
  int status = 1;
  EXPECT_EQ(Run("old.set/pack p.pal p.pal"_fn, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "old.set/pack_0.bmp"), 54u + 4 * 12);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "old.set/pack_1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "old_0.bmp"));
}

TEST_F(ExecutableTest, HelpAndVersionOpenNothing) {
  int status = 1;
  EXPECT_NE(Run("--help x y"_fn, status).find("Usage: sprite2bmp ARCHIVE PALETTE1 PALETTE2"),
            std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run("-h"_fn, status).substr(0, 6), "Usage:");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run("--version"_fn, status).substr(0, 11), "sprite2bmp ");
  EXPECT_EQ(status, 0);
}

TEST_F(ExecutableTest, FilesHeldByAnotherProgramAreRefused) {
  Write("pack", BuildArchive(4, 4, test_support::OnePixelImages(1)));
  Write("p.pal", BuildPalette(DistinctColors()));
  Write("pack_0.bmp", Bytes{1, 2, 3});
  int status = 0;
  {
    const test_support::ForeignHold hold(dir_ / "p.pal");
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(Run("pack p.pal p.pal"_fn, status),
              ExpectedReport("EFOpenError", "00401A10", "Cannot open file p.pal"));
    EXPECT_EQ(status, 1);
  }
  const test_support::ForeignHold hold(dir_ / "pack_0.bmp");
  ASSERT_TRUE(hold.held());
  EXPECT_EQ(Run("pack p.pal p.pal"_fn, status),
            ExpectedReport("EFCreateError", "00401B20", "Cannot create file pack_0.bmp"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "pack_0.bmp"), 3u) << "a held output stays intact";
}

#ifdef _WIN32
// Windows hands over the command line as one string, which the tool splits by its own rule.
TEST_F(ExecutableTest, SplitsTheCommandLineByItsOwnRule) {
  std::filesystem::create_directories(dir_ / "old set");
  Write("my pack.dat", BuildArchive(4, 4, test_support::OnePixelImages(2)));
  Write("p.pal", BuildPalette(DistinctColors()));
  int status = 0;
  // No escape character: the backslash before the quote ends the name (the C runtime would
  // take the quote literally and leave both palettes empty).
  EXPECT_EQ(Run(L"\"old set\\\" p.pal p.pal", status),
            ExpectedReport("EFOpenError", "00401A10", "Cannot open file old set\\"));
  EXPECT_EQ(status, 1);
  // An empty pair of quotes is no argument, so the palettes move up.
  EXPECT_EQ(Run(L"\"my pack.dat\" \"\" p.pal p.pal", status), "");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "my pack_1.bmp"));
}

TEST_F(ExecutableTest, AnyUnicodeNameWorks) {
  const std::wstring folder = L"\u65E5\u672C \U0001F600";
  std::filesystem::create_directories(dir_ / folder);
  Write(folder + L"\\\u00E9t\u00E9.dat", BuildArchive(4, 4, test_support::OnePixelImages(2)));
  Write(L"\u0416.pal", BuildPalette(DistinctColors()));
  int status = 1;
  EXPECT_EQ(Run(L"\"" + folder + L"\\\u00E9t\u00E9.dat\" \u0416.pal \u0416.pal", status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir_ / folder / L"\u00E9t\u00E9_0.bmp"), 54u + 4 * 12);
  EXPECT_TRUE(std::filesystem::exists(dir_ / folder / L"\u00E9t\u00E9_1.bmp"));

  // The report shows the name in the console's code page (checked on its own elsewhere).
  EXPECT_EQ(
      Run(L"x \u0416.pal \u65E5.pal", status),
      ExpectedReport("EFOpenError", "00401A10",
                     "Cannot open file " + EncodeForCodePage(L"\u65E5.pal", ReportCodePage())));
  EXPECT_EQ(status, 1);
}
#endif

}  // namespace
}  // namespace sprite2bmp
