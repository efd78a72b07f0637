/*
 * Exercises FileStream's buffered reading first over files held in memory, then the real file
 * system in a fresh folder. The file system answers a refusal with null or false and keeps a cause
 * to ask for, whereas OpenInput throws an IoError carrying the name. An open file is held
 * exclusively until it is closed or its object destroyed, so several tests depend on releasing one
 * handle before opening the next.
 */
#include "io/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

#include "support/caught_error.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"
#include "support/platform.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i holds i modulo 256 (byte 300 is 44), so a read that lands a few bytes off gives different
// values.
Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(FileStreamTest, ReadsComeUpShortAtTheEndAndNeverFail) {
  MemoryFileSystem fs;
  fs.AddFile("f"_fn, {1, 2, 3, 4, 5});
  FileStream stream = OpenInput(fs, "f"_fn);
  EXPECT_EQ(stream.Size(), 5);

  // Filled with 9 so that untouched bytes can be told from bytes read. From position 3 of 5, a
  // request for 4 yields only the values 4 and 5.
  std::uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(stream.Seek(3));
  EXPECT_EQ(stream.Read(out, 4), 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[2], 9) << "bytes that did not arrive are left alone";
  EXPECT_EQ(stream.Position(), 5);

  std::uint8_t value = 77;
  EXPECT_FALSE(stream.ReadByte(value));
  EXPECT_EQ(value, 77);
  // Seeking past the end is accepted; only the reads that follow come back empty. The later seek
  // to 0 shows that reaching the end does not stick.
  ASSERT_TRUE(stream.Seek(1'000'000));
  EXPECT_EQ(stream.Read(out, 8), 0u);
  EXPECT_FALSE(stream.ReadByte(value));

  ASSERT_TRUE(stream.Seek(0));
  EXPECT_TRUE(stream.ReadByte(value));
  EXPECT_EQ(value, 1);
}

// A refused seek must leave the stream usable where it was, here at 2, and not at 0 or at the end.
TEST(FileStreamTest, NegativePositionIsRefusedAndKeepsThePosition) {
  MemoryFileSystem fs;
  fs.AddFile("f"_fn, {1, 2, 3});
  FileStream stream = OpenInput(fs, "f"_fn);
  ASSERT_TRUE(stream.Seek(2));
  EXPECT_FALSE(stream.Seek(-1));
  EXPECT_EQ(stream.Position(), 2);
}

TEST(FileStreamTest, ReadsAcrossBufferBoundariesAndJumpsBack) {
  const Bytes contents = Counting(200'000);
  MemoryFileSystem fs;
  fs.AddFile("big"_fn, contents);
  FileStream stream = OpenInput(fs, "big"_fn);
  // Positions around the 64 KiB buffer edges, in both directions.
  for (const std::int64_t at : {0L, 65'530L, 131'070L, 10L, 199'990L, 65'536L}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(stream.Seek(at));
    Bytes out(20, 0);
    // With 20 bytes asked for, the read at 65'530 ends at 65'550 and so crosses the edge at
    // 65'536; the one at 131'070 crosses 131'072; 65'536 starts right on an edge.
    const std::size_t got = stream.Read(out.data(), out.size());
    // Only the read at 199'990 is cut short, to the last 10 bytes of 200'000.
    const std::size_t want =
        std::min<std::size_t>(20, contents.size() - static_cast<std::size_t>(at));
    // Must stop the test on a mismatch, because `got` bounds the indexing below.
    ASSERT_EQ(got, want);
    for (std::size_t i = 0; i < got; ++i)
      EXPECT_EQ(out[i], contents[static_cast<std::size_t>(at) + i]);
  }
}

// A missing file, a refused one and an empty name all give the same kind of error, and each error
// keeps the name exactly as it was asked for.
TEST(FileStreamTest, UnopenableFileIsAnOpenError) {
  MemoryFileSystem fs;
  fs.AddFile("held"_fn, {1});
  fs.RefuseOpening("held"_fn);
  for (const char* name : {"missing", "held", ""}) {
    SCOPED_TRACE(name);
    const auto error = test_support::CaughtIoError([&] { OpenInput(fs, AsciiFileName(name)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), IoFailure::kOpenInput);
    EXPECT_EQ(error->name(), AsciiFileName(name));
  }
}

class RealFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::FreshTestFolder("sprite2bmp_fs"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // native() is a wide string on Windows and a narrow one elsewhere, which is the form FileName
  // takes.
  FileName Path(const char* name) const { return (dir_ / name).native(); }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
};

TEST_F(RealFileSystemTest, ReadsWhatIsThere) {
  Write("a", "hello");
  FileStream stream = OpenInput(RealFileSystem(), Path("a"));
  EXPECT_EQ(stream.Size(), 5);
  std::uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hello");
}

TEST_F(RealFileSystemTest, RefusesMissingFilesDirectoriesAndEmptyNames) {
  FileSystem& fs = RealFileSystem();
  EXPECT_EQ(fs.OpenForReading(Path("missing")), nullptr);
  // On POSIX systems a plain open of a directory for reading succeeds, so this refusal does not
  // come from the system by itself.
  EXPECT_EQ(fs.OpenForReading(dir_.native()), nullptr);
  EXPECT_EQ(fs.OpenForReading(FileName()), nullptr);
  EXPECT_EQ(fs.CreateOrReplace(dir_.native()), nullptr);
  // Creating a file does not create the folders above it.
  EXPECT_EQ(fs.CreateOrReplace(Path("no/such/folder")), nullptr);
}

TEST_F(RealFileSystemTest, EveryRefusalSaysItsOwnCause) {
  FileSystem& fs = RealFileSystem();
  FileName created;
  // Each empty name follows another failure, whose cause must not be the one reported.
  const std::function<bool()> empty_names[] = {
      [&] { return fs.OpenForReading(FileName()) == nullptr; },
      [&] { return fs.CreateOrReplace(FileName()) == nullptr; },
      [&] { return fs.CreateTemporary(FileName(), created) == nullptr; },
      [&] { return fs.CreateScratch(FileName()) == nullptr; },
      [&] { return !fs.CreateFolders(FileName()); },
  };
  for (const auto& refuse : empty_names) {
    // Leaves the cause of a missing file behind, so an empty name that failed without setting its
    // own cause would report this one and be caught.
    ASSERT_EQ(fs.OpenForReading(Path("missing")), nullptr);
    EXPECT_FALSE(fs.LastFailureCause().empty());
    EXPECT_TRUE(refuse());
    EXPECT_EQ(fs.LastFailureCause(), "no file name given");
  }
  // A refused CreateTemporary must not hand back a name.
  EXPECT_TRUE(created.empty());
}

// A scratch file reads back what was written to it and leaves no file in its folder.
TEST_F(RealFileSystemTest, AScratchFileReadsBackAndLeavesNothing) {
  Write("a.dat", "old");
  const Bytes contents = Counting(300'000);
  {
    const auto scratch = RealFileSystem().CreateScratch(Path("a.dat"));
    ASSERT_NE(scratch, nullptr);
    ASSERT_EQ(scratch->Write(contents.data(), 100'000), 100'000u);
    // The second write carries on where the first ended, giving 300'000 bytes in all. The existing
    // a.dat lends only its name.
    ASSERT_EQ(scratch->Write(contents.data() + 100'000, 200'000), 200'000u);
    Bytes back(contents.size());
    EXPECT_EQ(scratch->ReadAt(0, back.data(), back.size()), back.size());
    EXPECT_EQ(back, contents);
    // Ten bytes remain from 299'990, so a request for 20 comes up short, without an error.
    EXPECT_EQ(scratch->ReadAt(299'990, back.data(), 20), 10u);
#ifndef _WIN32
    // The one entry is a.dat: outside Windows the scratch file has no name even while it is open.
    // On Windows the count is checked only after the block has closed it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "unlinked";
#endif
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(RealFileSystemTest, FileHeldByAnotherOpenerCannotBeOpenedOrReplaced) {
  Write("held", "keep me");
  // On the heap so that the hold can be dropped halfway through, which shows that the refusals
  // came from the hold and not from the file.
  auto other = std::make_unique<test_support::ForeignHold>(Path("held"));
  ASSERT_TRUE(other->held());

  FileSystem& fs = RealFileSystem();
  EXPECT_EQ(fs.OpenForReading(Path("held")), nullptr);
  EXPECT_EQ(fs.CreateOrReplace(Path("held")), nullptr);
  EXPECT_EQ(std::filesystem::file_size(Path("held")), 7u) << "a refused create must not truncate";

  other.reset();
  EXPECT_NE(fs.OpenForReading(Path("held")), nullptr);
}

// The second open comes from the same process and must still be refused. Locks owned by a whole
// process, such as those of POSIX fcntl, would let it through.
TEST_F(RealFileSystemTest, OurOwnOpenFileIsHeldExclusively) {
  Write("a", "x");
  FileSystem& fs = RealFileSystem();
  auto first = fs.OpenForReading(Path("a"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fs.OpenForReading(Path("a")), nullptr);
  first.reset();
  EXPECT_NE(fs.OpenForReading(Path("a")), nullptr);
}

TEST_F(RealFileSystemTest, CreatedFilesAreHeldExclusivelyWhetherNewOrReplaced) {
  Write("old", "old content");
  for (const char* name : {"new", "old"}) {
    SCOPED_TRACE(name);
    auto file = RealFileSystem().CreateOrReplace(Path(name));
    ASSERT_NE(file, nullptr);
    // The temporary hold is gone at the end of the statement. It must fail while our file is open
    // and succeed once it is reset.
    EXPECT_FALSE(test_support::ForeignHold(Path(name)).held());
    file.reset();
    EXPECT_TRUE(test_support::ForeignHold(Path(name)).held());
    // Nothing was written, so the new file is empty, and the old one lost its content when it was
    // created afresh.
    EXPECT_EQ(std::filesystem::file_size(Path(name)), 0u);
  }
}

TEST_F(RealFileSystemTest, CreateReplacesTheWholeFile) {
  Write("out", "a much longer old content");
  auto file = RealFileSystem().CreateOrReplace(Path("out"));
  ASSERT_NE(file, nullptr);
  const std::uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_EQ(file->Write(data, 3), 3u);
  EXPECT_TRUE(file->Close());
  // The old text had 25 bytes; a size of 3 shows that no tail of it is left behind the new data.
  EXPECT_EQ(std::filesystem::file_size(Path("out")), 3u);
}

TEST_F(RealFileSystemTest, AnyUnicodeNameWorks) {
  const std::u8string name = u8"\u00E9t\u00E9 \u65E5\u672C \U0001F600.dat";
  const FileName path = (dir_ / std::filesystem::path(name)).native();
  auto file = RealFileSystem().CreateOrReplace(path);
  ASSERT_NE(file, nullptr);
  const std::uint8_t data[] = {'a', 'b', 'c'};
  EXPECT_EQ(file->Write(data, 3), 3u);
  // Has to release the file, not just flush it: `file` is still alive when OpenInput opens the
  // same path below.
  EXPECT_TRUE(file->Close());

  // As UTF-8 bytes in plain strings, which GoogleTest can print.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::u8string shown = entry.path().filename().u8string();
    found.emplace_back(shown.begin(), shown.end());
  }
  // Exactly one entry with exactly these bytes, so the name was neither altered on the way nor
  // joined by another file.
  EXPECT_EQ(found, std::vector<std::string>{std::string(name.begin(), name.end())});
  FileStream stream = OpenInput(RealFileSystem(), path);
  EXPECT_EQ(stream.Size(), 3);
}

#ifndef _WIN32
TEST_F(RealFileSystemTest, FullDiskWriteComesUpShort) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::filesystem::create_symlink("/dev/full", Path("full"));
  auto file = RealFileSystem().CreateOrReplace(Path("full"));
  ASSERT_NE(file, nullptr);
  const std::uint8_t data[4] = {};
  // Creating succeeds here, and the lack of space must already show in the count Write returns,
  // not first at Close.
  EXPECT_LT(file->Write(data, 4), 4u);
}
#endif

}  // namespace
}  // namespace sprite2bmp
