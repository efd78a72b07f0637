// Failures on the real file system, seen through the built program: the exact report, exit code
// 1, and the files left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/archive_builder.h"
#include "support/platform.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveImage;
using test_support::Bytes;
using test_support::ExpectedReport;

// Also the bound of the loop in ExpectFailure, so the archive and the checks agree on how many
// outputs there can be.
constexpr std::size_t kImages = 8;
// 54 bytes of headers plus the pixels: a row of 3 pixels takes 9 bytes, padded to 12, and 2 rows
// make 24, so 54 + 24 = 78.
constexpr std::uintmax_t kBmpSize = 78;  // a 3 x 2 frame

// Each test starts from a fresh folder with a good archive and a good palette, then spoils one
// thing. The program runs inside that folder, so the arguments and the names in the reports are
// relative.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("sprite2bmp_fault");
    Write("pack.dat", test_support::BuildArchive(3, 2, test_support::OnePixelImages(kImages, 1)));
    Write("p.pal", test_support::BuildPalette(test_support::DistinctColors()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of the statement, so the file is complete and
  // no longer open here when the program runs or a hold is taken.
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  fs::path Output(std::size_t n) const { return dir_ / ("pack_" + std::to_string(n) + ".bmp"); }

  // Runs the conversion and expects it to fail with `report` at image `failing` (kImages when no
  // output is reached): every earlier output whole, none after it.
  void ExpectFailure(const std::string& arguments, const std::string& report,
                     std::size_t failing) const {
    // Starts at the success code, so the check for 1 cannot pass on a value left over from here.
    int status = 0;
    EXPECT_EQ(test_support::RunProgram(SPRITE2BMP_EXECUTABLE, arguments, dir_, status), report);
    EXPECT_EQ(status, 1);
    // The output at `failing` itself is not checked, since its state differs from test to test:
    // absent, a directory, a held file or a link. Callers check it themselves.
    for (std::size_t n = 0; n < kImages; ++n) {
      if (n < failing) {
        EXPECT_TRUE(fs::is_regular_file(Output(n))) << n;
        EXPECT_EQ(fs::file_size(Output(n)), kBmpSize) << n;
      } else if (n > failing) {
        // symlink_status does not follow links, so even a dangling link would count as an output
        // that should not be there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Output(n)))) << n;
      }
    }
  }

  fs::path dir_;
};

// Inputs must all be opened before the first output is created. ExpectFailure with 0 covers images
// 1 to 7, and the extra check on Output(0) covers the one it passes over.
TEST_F(FaultInjectionTest, InputThatCannotBeOpened) {
  const std::string open_error = "Cannot open file ";
  fs::create_directory(dir_ / "folder.pal");
  {
    SCOPED_TRACE("a palette that is a directory");
    ExpectFailure("pack.dat folder.pal p.pal",
                  ExpectedReport("EFOpenError", "00401A10", open_error + "folder.pal"), 0);
    EXPECT_FALSE(fs::exists(Output(0)));
  }
  {
    SCOPED_TRACE("a second palette held by another process");
    // A valid palette, so that the hold is the only reason for the refusal. The first palette,
    // p.pal, opens without trouble.
    Write("q.pal", test_support::BuildPalette(test_support::DistinctColors()));
    const test_support::ForeignHold held(dir_ / "q.pal");
    ASSERT_TRUE(held.held());
    ExpectFailure("pack.dat p.pal q.pal",
                  ExpectedReport("EFOpenError", "00401A10", open_error + "q.pal"), 0);
    EXPECT_FALSE(fs::exists(Output(0)));
  }
  {
    SCOPED_TRACE("an archive held by another process");
    const test_support::ForeignHold held(dir_ / "pack.dat");
    ASSERT_TRUE(held.held());
    ExpectFailure("pack.dat p.pal p.pal",
                  ExpectedReport("EFOpenError", "00401A10", open_error + "pack.dat"), 0);
    EXPECT_FALSE(fs::exists(Output(0)));
  }
}

// Images 0 and 1 are written, image 2 cannot be created, and 3 to 7 must not be attempted. The
// directory has to survive.
TEST_F(FaultInjectionTest, DirectoryInTheWayOfAnOutput) {
  fs::create_directory(Output(2));
  ExpectFailure("pack.dat p.pal p.pal",
                ExpectedReport("EFCreateError", "00401B20", "Cannot create file pack_2.bmp"), 2);
  EXPECT_TRUE(fs::is_directory(Output(2)));
}

TEST_F(FaultInjectionTest, OutputHeldByAnotherProcessIsLeftIntact) {
  Write("pack_2.bmp", {'k', 'e', 'e', 'p'});
  const test_support::ForeignHold held(Output(2));
  ASSERT_TRUE(held.held());
  ExpectFailure("pack.dat p.pal p.pal",
                ExpectedReport("EFCreateError", "00401B20", "Cannot create file pack_2.bmp"), 2);
  // Still the four bytes of "keep": the refusal has to come before anything truncates the file.
  EXPECT_EQ(fs::file_size(Output(2)), 4u);
}

TEST_F(FaultInjectionTest, FullDiskAtImageZeroAndFive) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Image 0 fails with nothing written before it; image 5 fails with five whole files before it
  // and two images left to skip.
  for (const std::size_t failing : {std::size_t{0}, std::size_t{5}}) {
    SCOPED_TRACE("disk full at image " + std::to_string(failing));
    // The first round leaves Output(0) as a link to /dev/full, but the second needs a regular file
    // there. fs::remove takes away the link, not the device, and does not mind a missing file.
    for (std::size_t n = 0; n < kImages; ++n) fs::remove(Output(n));
    // Every write to /dev/full fails for want of space.
    fs::create_symlink("/dev/full", Output(failing));
    // /dev/full can be opened, so the failure comes from writing and is reported as EWriteError,
    // not EFCreateError.
    ExpectFailure("pack.dat p.pal p.pal",
                  ExpectedReport("EWriteError", "00401C30", "Stream write error"), failing);
    EXPECT_TRUE(fs::is_symlink(Output(failing))) << "the failed file stays";
  }
}

}  // namespace
}  // namespace sprite2bmp
