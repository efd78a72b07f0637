#include "stream/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "stream/error.h"
#include "stream/memory_file_system.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(FileStreamTest, ReadsComeUpShortAtTheEndAndNeverFail) {
  MemoryFileSystem fs;
  fs.AddFile("f", {1, 2, 3, 4, 5});
  TFileStream stream(fs, "f");
  EXPECT_EQ(stream.Size(), 5);

  std::uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(stream.Seek(3));
  EXPECT_EQ(stream.Read(out, 4), 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[2], 9) << "bytes that did not arrive are left alone";
  EXPECT_EQ(stream.Position(), 5);

  std::uint8_t holder = 77;
  EXPECT_FALSE(stream.ReadByte(holder));
  EXPECT_EQ(holder, 77);
  ASSERT_TRUE(stream.Seek(1'000'000));
  EXPECT_EQ(stream.Read(out, 8), 0u);
  EXPECT_FALSE(stream.ReadByte(holder));

  ASSERT_TRUE(stream.Seek(0));
  EXPECT_TRUE(stream.ReadByte(holder));
  EXPECT_EQ(holder, 1);
}

TEST(FileStreamTest, NegativePositionIsRefusedAndKeepsThePosition) {
  MemoryFileSystem fs;
  fs.AddFile("f", {1, 2, 3});
  TFileStream stream(fs, "f");
  ASSERT_TRUE(stream.Seek(2));
  EXPECT_FALSE(stream.Seek(-1));
  EXPECT_EQ(stream.Position(), 2);
}

TEST(FileStreamTest, ReadsAcrossBufferBoundariesAndJumpsBack) {
  const Bytes contents = Counting(200'000);
  MemoryFileSystem fs;
  fs.AddFile("big", contents);
  TFileStream stream(fs, "big");
  // Positions around the 64 KiB buffer edges, in both directions.
  for (const std::int64_t at : {0L, 65'530L, 131'070L, 10L, 199'990L, 65'536L}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(stream.Seek(at));
    Bytes out(20, 0);
    const std::size_t got = stream.Read(out.data(), out.size());
    const std::size_t want = std::min<std::size_t>(20, contents.size() - static_cast<std::size_t>(at));
    ASSERT_EQ(got, want);
    for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(out[i], contents[static_cast<std::size_t>(at) + i]);
  }
}

TEST(FileStreamTest, UnopenableFileIsAnOpenError) {
  MemoryFileSystem fs;
  fs.AddFile("held", {1});
  fs.RefuseOpening("held");
  for (const char* name : {"missing", "held", ""}) {
    SCOPED_TRACE(name);
    try {
      TFileStream stream(fs, name);
      ADD_FAILURE() << "opened";
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::EFOpenError);
      EXPECT_EQ(std::string(error.what()), std::string("Cannot open file ") + name);
    }
  }
}

class RealFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sprite2bmp_fs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::filesystem::path dir_;
};

TEST_F(RealFileSystemTest, ReadsWhatIsThere) {
  Write("a", "hello");
  TFileStream stream(RealFileSystem(), Path("a"));
  EXPECT_EQ(stream.Size(), 5);
  std::uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hello");
}

TEST_F(RealFileSystemTest, RefusesMissingFilesDirectoriesAndEmptyNames) {
  FileSystem& fs = RealFileSystem();
  EXPECT_EQ(fs.OpenForReading(Path("missing")), nullptr);
  EXPECT_EQ(fs.OpenForReading(dir_.string()), nullptr);
  EXPECT_EQ(fs.OpenForReading(""), nullptr);
  EXPECT_EQ(fs.CreateOrReplace(dir_.string()), nullptr);
  EXPECT_EQ(fs.CreateOrReplace(Path("no/such/folder")), nullptr);
}

TEST_F(RealFileSystemTest, FileHeldByAnotherOpenerCannotBeOpenedOrReplaced) {
  Write("held", "keep me");
  const int other = ::open(Path("held").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  FileSystem& fs = RealFileSystem();
  EXPECT_EQ(fs.OpenForReading(Path("held")), nullptr);
  EXPECT_EQ(fs.CreateOrReplace(Path("held")), nullptr);
  EXPECT_EQ(std::filesystem::file_size(Path("held")), 7u) << "a refused create must not truncate";

  ::close(other);
  EXPECT_NE(fs.OpenForReading(Path("held")), nullptr);
}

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
    const int other = ::open(Path(name).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    file.reset();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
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
  EXPECT_EQ(std::filesystem::file_size(Path("out")), 3u);
}

TEST_F(RealFileSystemTest, FullDiskWriteComesUpShort) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::filesystem::create_symlink("/dev/full", Path("full"));
  auto file = RealFileSystem().CreateOrReplace(Path("full"));
  ASSERT_NE(file, nullptr);
  const std::uint8_t data[4] = {};
  EXPECT_LT(file->Write(data, 4), 4u);
}

}  // namespace
}  // namespace sprite2bmp
