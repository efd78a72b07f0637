/*
 * Checks that a second opener of a file held without sharing waits until the first lets go, while
 * a file that can't be opened fails at once.
 */
#include "convert/shared_inputs.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp {
namespace {

TEST(SharedInputsTest, AnotherJobWaitsForTheFileInsteadOfFailing) {
  MemoryFileSystem memory;
  memory.AddFile("p"_fn, MemoryFileSystem::Bytes(10, 1));
  SharedInputs shared(memory);
  std::unique_ptr<File> first = shared.OpenForReading("p"_fn);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(memory.OpenForReading("p"_fn), nullptr) << "the file is held without sharing";

  std::unique_ptr<File> second;
  std::thread job([&] { second = shared.OpenForReading("p"_fn); });
  while (shared.Waiting() == 0) std::this_thread::yield();
  // Closed only once the job is known to be waiting, so the test really passes through the wait.
  first.reset();
  job.join();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Size(), 10);
  second.reset();

  // A file that does not open fails at once, with its cause, and leaves no turn behind.
  EXPECT_EQ(shared.OpenForReading("x"_fn), nullptr);
  EXPECT_EQ(shared.LastFailureCause(), "no such file");
  memory.AddFile("x"_fn, {});
  // This would hang if the failed attempt had kept its turn.
  EXPECT_NE(shared.OpenForReading("x"_fn), nullptr);
}

}  // namespace
}  // namespace sprite2bmp
