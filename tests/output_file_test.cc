#include "io/output_file.h"

#include <gtest/gtest.h>

#include "io/io_error.h"
#include "support/caught_error.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(OutputFileTest, FailuresToCreateOrWrite) {
  MemoryFileSystem fs;
  fs.RefuseCreating("locked.bmp"_fn);
  const Bytes bytes(78, 0x55);
  auto error = test_support::CaughtIoError([&] { WriteWholeFile(fs, "locked.bmp"_fn, bytes); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kCreateOutput);
  EXPECT_EQ(error->name(), "locked.bmp"_fn);

  fs.SetFreeSpace(60);
  error = test_support::CaughtIoError([&] { WriteWholeFile(fs, "full.bmp"_fn, bytes); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kWrite);
  EXPECT_EQ(error->name(), "full.bmp"_fn);
  ASSERT_NE(fs.Contents("full.bmp"_fn), nullptr);
  EXPECT_EQ(fs.Contents("full.bmp"_fn)->size(), 60u) << "the partly written file stays";
  EXPECT_EQ(fs.Log().back(), "close full.bmp");
}

TEST(OutputFileTest, ReplacingWritesBesideThenRenames) {
  MemoryFileSystem fs;
  fs.AddFile("d/a.dat"_fn, {1, 2, 3});
  const Bytes head = {4, 5};
  const Bytes tail = {6, 7, 8};
  const std::span<const std::uint8_t> pieces[] = {head, tail};
  ReplaceWholeFile(fs, "d/a.dat"_fn, pieces);
  EXPECT_EQ(*fs.Contents("d/a.dat"_fn), (Bytes{4, 5, 6, 7, 8}));
  EXPECT_EQ(fs.Names(), std::vector<FileName>{"d/a.dat"_fn});
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"create d/a.dat.tmp0", "close d/a.dat.tmp0",
                                                "rename d/a.dat.tmp0 d/a.dat"}));
}

// A replacement given up half way, as when what it copies fails: the old file stays.
TEST(OutputFileTest, AReplacementNotCommittedLeavesTheOldFileAndNoOther) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, {1, 2, 3});
  {
    FileReplacement replacement(fs, "a.dat"_fn);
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
  const Case cases[] = {
      {"no temporary file", [](MemoryFileSystem& fs) { fs.RefuseTemporaryBeside("a.dat"_fn); },
       IoFailure::kCreateOutput},
      {"disk full", [](MemoryFileSystem& fs) { fs.SetFreeSpace(3); }, IoFailure::kWrite},
      {"rename refused", [](MemoryFileSystem& fs) { fs.RefuseRenamingTo("a.dat"_fn); },
       IoFailure::kReplace},
  };
  const Bytes old = {1, 2, 3};
  const Bytes replacement(100, 9);
  const std::span<const std::uint8_t> pieces[] = {replacement};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFile("a.dat"_fn, old);
    c.fault(fs);
    const auto error =
        test_support::CaughtIoError([&] { ReplaceWholeFile(fs, "a.dat"_fn, pieces); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), c.failure);
    EXPECT_EQ(error->name(), "a.dat"_fn);
    EXPECT_EQ(*fs.Contents("a.dat"_fn), old);
    EXPECT_EQ(fs.Names(), std::vector<FileName>{"a.dat"_fn}) << "the temporary file is gone";
  }
}

}  // namespace
}  // namespace sprite2bmp
