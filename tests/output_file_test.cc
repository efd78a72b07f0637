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
  auto error = testing::CaughtIoError([&] { WriteWholeFile(fs, "locked.bmp"_fn, bytes); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kCreateOutput);
  EXPECT_EQ(error->name(), "locked.bmp"_fn);

  fs.SetFreeSpace(60);
  error = testing::CaughtIoError([&] { WriteWholeFile(fs, "full.bmp"_fn, bytes); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->failure(), IoFailure::kWrite);
  EXPECT_EQ(error->name(), "full.bmp"_fn);
  ASSERT_NE(fs.Contents("full.bmp"_fn), nullptr);
  EXPECT_EQ(fs.Contents("full.bmp"_fn)->size(), 60u) << "the partly written file stays";
  EXPECT_EQ(fs.Log().back(), "close full.bmp");
}

}  // namespace
}  // namespace sprite2bmp
