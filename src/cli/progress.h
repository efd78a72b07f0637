// The progress line of a run that takes a while: archives and images done, redrawn on a
// terminal a few times a second.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "cli/console.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// "sprite2bmp: 3 of 8 archives, 25000 images"
std::string ProgressLine(std::size_t archives_done, std::size_t archives, std::uint64_t images);

/// Counts the images a run has begun to write, by the output files (and temporary files) it
/// creates.
class CountingFileSystem final : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& fs) : fs_(fs) {}

  std::uint64_t Created() const { return created_.load(std::memory_order_relaxed); }

  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    return fs_.OpenForReading(name);
  }
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    auto file = fs_.CreateOrReplace(name);
    if (file) created_.fetch_add(1, std::memory_order_relaxed);
    return file;
  }
  bool CreateFolders(const FileName& name) override { return fs_.CreateFolders(name); }
  std::string LastFailureCause() const override { return fs_.LastFailureCause(); }
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    auto file = fs_.CreateTemporary(beside, created);
    if (file) created_.fetch_add(1, std::memory_order_relaxed);
    return file;
  }
  bool Rename(const FileName& from, const FileName& to) override { return fs_.Rename(from, to); }
  bool Remove(const FileName& name) override { return fs_.Remove(name); }
  std::unique_ptr<File> CreateScratch(const FileName& beside) override {
    return fs_.CreateScratch(beside);
  }
  std::optional<FileFacts> Examine(const FileName& name, bool follow_links) override {
    return fs_.Examine(name, follow_links);
  }
  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override {
    return fs_.Lock(name, lock_name);
  }

 private:
  FileSystem& fs_;
  std::atomic<std::uint64_t> created_{0};
};

/// Shows the progress of `archives` archives while it lives, once `delay` has passed, and only
/// when the console shows progress. The last state is shown before the line is erased.
class ProgressDisplay {
 public:
  ProgressDisplay(Console& console, const CountingFileSystem& counter, std::size_t archives,
                  std::chrono::milliseconds delay);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void ArchiveDone() { archives_done_.fetch_add(1, std::memory_order_relaxed); }

 private:
  void Show();

  Console& console_;
  const CountingFileSystem& counter_;
  const std::size_t archives_;
  const std::chrono::steady_clock::time_point shown_from_;
  std::atomic<std::size_t> archives_done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

}  // namespace sprite2bmp
