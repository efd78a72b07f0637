/*
 * Draws the progress line from a thread that wakes every 200 ms, and once more from the destructor
 * after that thread has ended. The counts are relaxed atomics, and the mutex guards only the stop
 * flag.
 */
#include "cli/progress.h"

namespace sprite2bmp {

std::string ProgressLine(std::size_t archives_done, std::size_t archives, std::uint64_t images) {
  return std::string("sprite2bmp: ") + std::to_string(archives_done) + " of " +
         std::to_string(archives) + (archives == 1 ? " archive, " : " archives, ") +
         std::to_string(images) + (images == 1 ? " image" : " images");
}

ProgressDisplay::ProgressDisplay(Console& console, const CountingFileSystem& counter,
                                 std::size_t archives, std::chrono::milliseconds delay)
    : console_(console),
      counter_(counter),
      archives_(archives),
      shown_from_(std::chrono::steady_clock::now() + delay) {
  if (!console_.ShowsProgress()) return;
  ticker_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    // The wait ends early only when stop_ is set. With a delay of 500 ms the first line appears at
    // about the third wake-up, near 600 ms.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
      if (std::chrono::steady_clock::now() >= shown_from_) Show();
    }
  });
}

ProgressDisplay::~ProgressDisplay() {
  if (!ticker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  // The thread is joined by now, so this Show() cannot overlap one of its own.
  if (std::chrono::steady_clock::now() >= shown_from_) {
    Show();
    console_.EndProgress();
  }
}

void ProgressDisplay::Show() {
  console_.Progress(
      ProgressLine(archives_done_.load(std::memory_order_relaxed), archives_, counter_.Created()));
}

}  // namespace sprite2bmp
