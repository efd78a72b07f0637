// bmp2sprite, built and run as a user would, on the real file system: exit codes, messages and
// the files it leaves. pack_program_test.cc holds the cases that need no real process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/picture_files.h"
#include "support/platform.h"

namespace sprite2bmp {
namespace {

namespace fs = std::filesystem;
using test_support::Bytes;

// Each test starts from a fresh folder holding one palette and a two-image archive. Both programs
// run as child processes with that folder as working directory, so the relative names on their
// command lines match the names given to Write, Read and Listing.
class PackExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("bmp2sprite_cli");
    Write("p.pal", test_support::BuildPalette(test_support::DistinctColors()));
    // Two images: one stored, one run-length with a hole; 120 x 90 frames.
    std::vector<test_support::ArchiveImage> images;
    // The stored image needs one byte for each pixel, 100 x 80 = 8000. That bulk also takes the
    // archive past the size limit in the full-disk test.
    images.emplace_back(3, 4, 100, 80, Bytes(8000, 17));
    images.emplace_back(0, 0, 2, 1, Bytes{0x01, 5, 0x81, 0x01, 6, 0x00, 0x00});
    Write("walk.dat", test_support::BuildArchive(120, 90, images));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const fs::path& name, const Bytes& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a child process opens the file.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const fs::path& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    // A file that cannot be opened reads as empty bytes, not as an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::set<fs::path> Listing() const {
    std::set<fs::path> names;
    // Names go into a set because directory iteration has no fixed order. Subfolders are listed
    // but not entered, and a leftover temporary file would show up as an extra name.
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  // Runs bmp2sprite in dir_; returns its standard error and expects nothing on standard output.
  std::string Pack(const FileName& arguments, int& status) const {
    std::string errors;
    EXPECT_EQ(test_support::RunProgram(BMP2SPRITE_EXECUTABLE, arguments, dir_, status, &errors),
              "");
    return errors;
  }
  void Convert(const FileName& arguments) const {
    // Starting at -1 keeps a run that never sets the status from passing as exit code 0.
    int status = -1;
    EXPECT_EQ(test_support::RunProgram(SPRITE2BMP_EXECUTABLE, arguments, dir_, status), "");
    EXPECT_EQ(status, 0);
  }

  fs::path dir_;
};

TEST_F(PackExecutableTest, ConvertPackConvertQuietlyAndNothingLeftBehind) {
  Convert("walk.dat p.pal p.pal"_fn);
  const Bytes first = Read("walk_0.bmp");
  const Bytes second = Read("walk_1.bmp");
  const std::set<fs::path> listing = Listing();
  int status = -1;
  EXPECT_EQ(Pack("-q walk.dat p.pal p.pal"_fn, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Listing(), listing);
  // Later packs are compared with this first output of bmp2sprite, not with the archive that SetUp
  // built.
  const Bytes packed = Read("walk.dat");

  fs::create_directory(dir_ / "out");
  // The frames are moved, not copied, so the next run can find them nowhere but in out.
  fs::rename(dir_ / "walk_0.bmp", dir_ / "out/walk_0.bmp");
  fs::rename(dir_ / "walk_1.bmp", dir_ / "out/walk_1.bmp");
  EXPECT_EQ(Pack("-q -i out walk.dat p.pal p.pal"_fn, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read("walk.dat"), packed) << "the same frames from a folder";
  EXPECT_EQ(Pack("-q walk.dat p.pal p.pal out/walk_0.bmp out/walk_1.bmp"_fn, status), "");
  EXPECT_EQ(Read("walk.dat"), packed) << "the same frames listed";
  Convert("walk.dat p.pal p.pal"_fn);
  EXPECT_EQ(Read("walk_0.bmp"), first);
  EXPECT_EQ(Read("walk_1.bmp"), second);
}

TEST_F(PackExecutableTest, HelpAndVersion) {
  int status = -1;
  std::string out = test_support::RunProgram(BMP2SPRITE_EXECUTABLE, "--help"_fn, dir_, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("Usage: bmp2sprite [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]\n", 0), 0u)
      << out;
  out = test_support::RunProgram(BMP2SPRITE_EXECUTABLE, "--version"_fn, dir_, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "bmp2sprite " SPRITE2BMP_VERSION "\n");
}

TEST_F(PackExecutableTest, ABadFrameLeavesTheArchiveAndNoOtherFile) {
  Convert("walk.dat p.pal p.pal"_fn);
  // The signature alone, with the headers cut off after three bytes. Frame 0 stays good, so the
  // failure comes from the second frame.
  Write("walk_1.bmp", {'B', 'M', 0});
  const Bytes archive = Read("walk.dat");
  const std::set<fs::path> listing = Listing();
  int status = -1;
  EXPECT_EQ(Pack("walk.dat p.pal p.pal"_fn, status),
            "bmp2sprite: walk_1.bmp: a damaged BMP file (cut short in its headers); save it "
            "again as an uncompressed BMP or as PNG\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Read("walk.dat"), archive);
  EXPECT_EQ(Listing(), listing);
}

#ifndef _WIN32
// A file size limit stands in for a full disk: writes past it fail.
TEST_F(PackExecutableTest, AFullDiskLeavesTheArchiveAndNoOtherFile) {
  Convert("walk.dat p.pal p.pal"_fn);
  const Bytes archive = Read("walk.dat");
  // Whether the shell counts ulimit -f in blocks of 512 or 1024 bytes, 4 blocks come to at most
  // 4096, less than this archive takes.
  ASSERT_GT(archive.size(), 4096u);
  const std::set<fs::path> listing = Listing();
  int status = -1;
  std::string message;
  // Going over the limit raises SIGXFSZ, which would kill the process. Ignoring it, which survives
  // exec, turns the excess into a write error that the program can report. The path after the
  // script becomes $0.
  test_support::RunProgram("/bin/sh",
                           "-c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" walk.dat p.pal p.pal' "
                           "'" BMP2SPRITE_EXECUTABLE "'",
                           dir_, status, &message);
  EXPECT_EQ(message,
            "bmp2sprite: cannot write the new 'walk.dat': File too large; 'walk.dat' is "
            "unchanged\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Read("walk.dat"), archive);
  EXPECT_EQ(Listing(), listing);
}
#else
TEST_F(PackExecutableTest, AnyUnicodeNameWorks) {
  const std::wstring folder = L"\u65E5\u672C \U0001F600";
  // The folder name contains a space, so the path is quoted to stay one argument.
  const std::wstring archive = L"\"" + folder + L"\\\u00E9t\u00E9.dat\"";
  fs::create_directories(dir_ / folder);
  fs::copy_file(dir_ / "walk.dat", dir_ / folder / L"\u00E9t\u00E9.dat");
  Convert(archive + L" p.pal p.pal");
  const Bytes first = Read(fs::path(folder) / L"\u00E9t\u00E9_0.bmp");
  fs::create_directories(dir_ / L"\u0416");
  // Moving both frames away makes the pack depend on --input with a non-ASCII folder, and makes
  // the last conversion write its files anew.
  fs::rename(dir_ / folder / L"\u00E9t\u00E9_0.bmp", dir_ / L"\u0416" / L"\u00E9t\u00E9_0.bmp");
  fs::rename(dir_ / folder / L"\u00E9t\u00E9_1.bmp", dir_ / L"\u0416" / L"\u00E9t\u00E9_1.bmp");
  int status = -1;
  EXPECT_EQ(Pack(L"-q --input \u0416 " + archive + L" p.pal p.pal", status), "");
  EXPECT_EQ(status, 0);
  Convert(archive + L" p.pal p.pal");
  EXPECT_EQ(Read(fs::path(folder) / L"\u00E9t\u00E9_0.bmp"), first);
}
#endif

}  // namespace
}  // namespace sprite2bmp
