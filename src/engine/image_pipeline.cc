#include "engine/image_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sprite2bmp {
namespace {

std::size_t RunInTurn(std::size_t most, const ImageSteps& steps) {
  for (std::size_t n = 0; n < most; ++n) {
    if (!steps.read(n, 0)) return n;
    if (steps.work) steps.work(n, 0);
    steps.write(n, 0);
  }
  return most;
}

// The threads of one run and what they share, all under one mutex. Image n lives in slot
// n % slots from its reading until its writing ends. A thread with nothing to do sleeps on its
// own condition variable; whoever changes what it waits for wakes it, and only when it sleeps.
// Every thread is woken for half the slots at a time (the reader when that many are free, a
// worker when that many wait to be worked on, the writer when that many are ready), so that
// none sleeps and wakes once per image.
class Pipeline {
 public:
  Pipeline(std::size_t most, const ImagePipelineShape& shape, const ImageSteps& steps)
      : slots_(shape.slots),
        batch_(std::max<std::size_t>(shape.slots / 2, 1)),
        steps_(steps),
        states_(shape.slots, SlotState::kFree),
        errors_(shape.slots),
        end_(most) {}
  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Starts the reader and `workers` threads; false when the system gives no thread, before
  /// any image was read.
  bool Start(std::size_t workers) {
    try {
      if (steps_.work) {
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkAll(); });
      }
      // Last, so that nothing is read unless every thread runs.
      threads_.emplace_back([this] { ReadAll(); });
    } catch (const std::system_error&) {
      Stop();
      return false;
    }
    return true;
  }

  /// Writes every image in turn on the calling thread; returns how many.
  std::size_t WriteAll() {
    std::unique_lock lock(mutex_);
    for (std::size_t n = 0;; ++n) {
      const std::size_t slot = n % slots_;
      for (;;) {
        if (n == end_) return n;
        if (states_[slot] == SlotState::kReady) break;
        if (states_[slot] == SlotState::kFailed) std::rethrow_exception(errors_[slot]);
        if (WorkOne(lock)) continue;
        writer_sleeps_ = true;
        writer_wake_.wait(lock, [&] { return WriterCanGo(); });
        writer_sleeps_ = false;
      }
      lock.unlock();
      steps_.write(n, slot);
      lock.lock();
      states_[slot] = SlotState::kFree;
      written_ = n + 1;
      if (reader_sleeps_ && ReaderCanGo()) Wake(lock, reader_wake_);
    }
  }

 private:
  enum class SlotState : std::uint8_t { kFree, kRead, kReady, kFailed };

  void ReadAll() {
    std::unique_lock lock(mutex_);
    while (!stop_ && read_ < end_) {
      if (read_ == written_ + slots_) {
        reader_sleeps_ = true;
        reader_wake_.wait(lock, [&] { return ReaderCanGo(); });
        reader_sleeps_ = false;
        continue;
      }
      const std::size_t n = read_;
      const std::size_t slot = n % slots_;
      lock.unlock();
      bool there = false;
      std::exception_ptr error;
      try {
        there = steps_.read(n, slot);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) {
        // The writer stops at this image; nothing after it is read.
        errors_[slot] = error;
        states_[slot] = SlotState::kFailed;
        end_ = n + 1;
        break;
      }
      if (!there) {
        end_ = n;
        break;
      }
      states_[slot] = steps_.work ? SlotState::kRead : SlotState::kReady;
      read_ = n + 1;
      const bool wake_worker = sleeping_workers_ > 0 && WorkerCanGo();
      const bool wake_writer = writer_sleeps_ && WriterCanGo();
      if (wake_worker || wake_writer) {
        lock.unlock();
        if (wake_worker) worker_wake_.notify_one();
        if (wake_writer) writer_wake_.notify_one();
        lock.lock();
      }
    }
    reading_over_ = true;
    lock.unlock();
    worker_wake_.notify_all();
    writer_wake_.notify_one();
  }

  void WorkAll() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (WorkOne(lock)) continue;
      if (reading_over_) return;
      ++sleeping_workers_;
      worker_wake_.wait(lock, [&] { return WorkerCanGo(); });
      --sleeping_workers_;
    }
  }

  // Works on the first image read that nobody has taken yet; false when there is none.
  bool WorkOne(std::unique_lock<std::mutex>& lock) {
    if (stop_ || !steps_.work || worked_ == read_) return false;
    const std::size_t n = worked_++;
    const std::size_t slot = n % slots_;
    lock.unlock();
    std::exception_ptr error;
    try {
      steps_.work(n, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    errors_[slot] = error;
    states_[slot] = error ? SlotState::kFailed : SlotState::kReady;
    if (writer_sleeps_ && WriterCanGo()) Wake(lock, writer_wake_);
    return true;
  }

  // The writer waits for image written_ and the ones after it, half the slots in all: read, or
  // with work, done; or for what reading has left, or a failure.
  bool WriterCanGo() const {
    const std::size_t enough = std::min(written_ + batch_, end_);
    if (!steps_.work) {
      return written_ == end_ || states_[written_ % slots_] == SlotState::kFailed ||
             reading_over_ || read_ >= enough;
    }
    // Work to take on, as a worker would be woken for it.
    if (worked_ < read_ &&
        (reading_over_ || read_ >= worked_ + batch_ || read_ == written_ + slots_)) {
      return true;
    }
    std::size_t n = written_;
    for (; n < enough; ++n) {
      const SlotState state = states_[n % slots_];
      if (state == SlotState::kFailed) return true;
      if (state != SlotState::kReady) break;
    }
    return n == enough || (reading_over_ && n == read_);
  }

  // A sleeping worker waits until half the slots are read and not yet taken, or no more come
  // until some are written.
  bool WorkerCanGo() const {
    return stop_ || reading_over_ || read_ >= worked_ + batch_ ||
           (worked_ < read_ && read_ == written_ + slots_);
  }

  // Wakes a thread whose condition the caller has just made true, with the mutex let go, so that
  // the thread need not sleep again at once waiting for it.
  static void Wake(std::unique_lock<std::mutex>& lock, std::condition_variable& sleeper) {
    lock.unlock();
    sleeper.notify_one();
    lock.lock();
  }

  // The reader, its slots all taken, waits until half of them are free again.
  bool ReaderCanGo() const { return stop_ || written_ + slots_ >= read_ + batch_; }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
      reader_wake_.notify_all();
      worker_wake_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const std::size_t slots_;
  const std::size_t batch_;
  const ImageSteps& steps_;

  std::mutex mutex_;
  std::vector<SlotState> states_;
  std::vector<std::exception_ptr> errors_;  // of the slots whose state is kFailed
  std::size_t end_;                         // images in the run, once reading has found out
  std::size_t read_ = 0;                    // images read
  std::size_t worked_ = 0;                  // images whose work has begun
  std::size_t written_ = 0;                 // images written
  bool reading_over_ = false;
  bool stop_ = false;

  std::condition_variable reader_wake_;
  std::condition_variable worker_wake_;
  std::condition_variable writer_wake_;
  bool reader_sleeps_ = false;
  bool writer_sleeps_ = false;
  std::size_t sleeping_workers_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

std::size_t RunImagePipeline(std::size_t most, const ImagePipelineShape& shape,
                             const ImageSteps& steps) {
  if (most == 0) return 0;
  if (shape.threaded && shape.slots > 0) {
    Pipeline pipeline(most, shape, steps);
    if (pipeline.Start(shape.workers)) return pipeline.WriteAll();
  }
  return RunInTurn(most, steps);
}

}  // namespace sprite2bmp
