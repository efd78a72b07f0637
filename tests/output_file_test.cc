/*
 * Checks the two ways an output file is written, mostly against a file system in memory that can
 * refuse single operations and logs the calls it gets. Writing in place leaves behind whatever was
 * written before a failure. Replacing writes to a temporary file beside the target and renames it
 * over the target on Commit, so a failure or a missing Commit leaves the old bytes and no extra
 * file. The last test repeats the replacement on the real file system, with permission bits and a
 * symbolic link.
 */
#include "io/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/io_error.h"
#include "support/caught_error.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/platform.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The classic form's BMP files: written in place, the part written stays.
TEST(OutputFileTest, InPlaceFailuresToCreateOrWrite) {
  MemoryFileSystem fs;
  fs.RefuseCreating("locked.bmp"_fn);
  const Bytes bytes(78, 0x55);
  auto error = test_support::CaughtIoError(
      [&] { WriteWholeFile(fs, "locked.bmp"_fn, bytes, Replacing::kInPlace); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kCreateOutput);
  EXPECT_EQ(error->name(), "locked.bmp"_fn);

  // 60 bytes are free for a file of 78, so creating it succeeds and the failure comes during the
  // write.
  fs.SetFreeSpace(60);
  error = test_support::CaughtIoError(
      [&] { WriteWholeFile(fs, "full.bmp"_fn, bytes, Replacing::kInPlace); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kWrite);
  EXPECT_EQ(error->name(), "full.bmp"_fn);
  ASSERT_NE(fs.Contents("full.bmp"_fn), nullptr);
  EXPECT_EQ(fs.Contents("full.bmp"_fn)->size(), 60u) << "the partly written file stays";
  // The file is closed on the failure path too.
  EXPECT_EQ(fs.Log().back(), "close full.bmp");
}

TEST(OutputFileTest, ReplacingWritesBesideThenRenames) {
  MemoryFileSystem fs;
  fs.AddFile("d/a.dat"_fn, {1, 2, 3});
  OutputFile file(fs, "d/a.dat"_fn);
  file.Write(Bytes{4, 5, 0});
  file.Write(Bytes{7, 8});
  // Overwrites the placeholder 0 at offset 2, so 4, 5, 0, 7, 8 becomes 4, 5, 6, 7, 8 without
  // changing the length.
  file.WriteAt(2, Bytes{6});
  file.Commit();
  EXPECT_EQ(*fs.Contents("d/a.dat"_fn), (Bytes{4, 5, 6, 7, 8}));
  EXPECT_EQ(fs.Names(), std::vector<FileName>{"d/a.dat"_fn});
  // The order matters: the temporary file is closed before the rename, and the target's own name
  // is never opened for writing.
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"create d/a.dat.tmp0", "close d/a.dat.tmp0",
                                                "rename d/a.dat.tmp0 d/a.dat"}));
}

// A replacement given up half way, as when what it copies fails: the old file stays.
TEST(OutputFileTest, AReplacementNotCommittedLeavesTheOldFileAndNoOther) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, {1, 2, 3});
  {
    // The inner scope ends without Commit, so the destructor has to remove the temporary file.
    OutputFile replacement(fs, "a.dat"_fn);
    replacement.Write(Bytes{4, 5});
  }
  EXPECT_EQ(*fs.Contents("a.dat"_fn), (Bytes{1, 2, 3}));
  EXPECT_EQ(fs.Names(), std::vector<FileName>{"a.dat"_fn});
}

TEST(OutputFileTest, FailedReplacementLeavesTheOldFileAndNoOther) {
  struct Case {
    const char* what;
    void (*fault)(MemoryFileSystem&);
    IoFailure failure;
  };
  // Each fault strikes at a later stage: creating the temporary file, writing 100 bytes into 3
  // free ones, and renaming the finished file.
  const Case cases[] = {
      {"no temporary file", [](MemoryFileSystem& fs) { fs.RefuseTemporaryBeside("a.dat"_fn); },
       IoFailure::kCreateOutput},
      {"disk full", [](MemoryFileSystem& fs) { fs.SetFreeSpace(3); }, IoFailure::kWrite},
      {"rename refused", [](MemoryFileSystem& fs) { fs.RefuseRenamingTo("a.dat"_fn); },
       IoFailure::kReplace},
  };
  const Bytes old = {1, 2, 3};
  const Bytes replacement(100, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, old);
    // Applied only after the old file is in place, so the fault hits the replacement and not the
    // setup.
    c.fault(fs);
    const auto error =
        test_support::CaughtIoError([&] { WriteWholeFile(fs, "a.dat"_fn, replacement); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), c.failure);
    // The error carries the name the caller asked for, not that of the temporary file.
    EXPECT_EQ(error->name(), "a.dat"_fn);
    EXPECT_EQ(*fs.Contents("a.dat"_fn), old);
    EXPECT_EQ(fs.Names(), std::vector<FileName>{"a.dat"_fn}) << "the temporary file is gone";
  }
}

#ifndef _WIN32
// On the real file system the new file takes the old one's permission bits, and a symbolic link
// keeps leading to the file, which is replaced.
TEST(OutputFileTest, ReplacingKeepsPermissionsAndLinks) {
  namespace fs = std::filesystem;
  const fs::path dir = test_support::FreshTestFolder("sprite2bmp_replace");
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  // The second mode gives nobody write permission. Replacing by rename still works there, since it
  // needs rights on the folder and not on the old file.
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_read | fs::perms::group_read,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read};
  for (const fs::perms mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path file = dir / "a.png";
    const fs::path link = dir / "link.png";
    // Both names are cleared for each mode: a read-only file left from the round before could
    // refuse to be opened for writing, and create_symlink fails if the link exists.
    fs::remove(file);
    fs::remove(link);
    std::ofstream(file) << "old";
    fs::permissions(file, mode);
    fs::create_symlink("a.png", link);
    for (const fs::path& name : {file, link}) {
      // Different lengths, 10 and 20 bytes, so that the write through the link cannot pass on what
      // the first write left.
      const Bytes bytes(name == file ? 10 : 20, 7);
      WriteWholeFile(RealFileSystem(), name.native(), bytes);
      EXPECT_EQ(read(file), bytes);
      EXPECT_EQ(fs::status(file).permissions(), mode);
      EXPECT_TRUE(fs::is_symlink(link));
    }
    // The two names are the file and the link.
    std::vector<fs::path> names(fs::directory_iterator(dir), {});
    EXPECT_EQ(names.size(), 2u) << "no temporary file stays";
  }
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace sprite2bmp
