/*
 * Runs the image pipeline over one table of shapes, from a single slot worked in turn to several
 * slots with a reading thread and workers. The Recorder supplies the read, work and write steps
 * and passes each image's number through its slot, so a slot reused too early shows as a wrong
 * value when the image is written. Further tests end the run early, force work to finish out of
 * order, or throw from a chosen step. In each the written images must be an unbroken sequence from
 * 0.
 */
#include "engine/image_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sprite2bmp {
namespace {

struct Shape {
  const char* what;
  ImagePipelineShape shape;
  // Whether the run is given a work step. Without one, steps.work stays an empty function and the
  // value read must reach the writer unchanged.
  bool work;
};

// The shapes include the edges: one slot shared by reading and writing, work with no workers, so
// that the writer does it, and more workers than slots.
const Shape kShapes[] = {
    {"in turn", {1, false, 1}, true},
    {"one slot, reading thread", {1, true, 0}, false},
    {"three slots, reading thread", {3, true, 0}, false},
    {"thirty-two slots, reading thread", {32, true, 0}, false},
    {"four slots, the writer works alone", {4, true, 0}, true},
    {"six slots, three workers", {6, true, 3}, true},
    {"two slots, four workers", {2, true, 4}, true},
};

// Every image passes its number through its slot from step to step, so an image whose slot was
// taken over before it was written arrives with the wrong number.
class Recorder {
 public:
  explicit Recorder(const ImagePipelineShape& shape) : slots_(shape.slots), values_(shape.slots) {}

  ImageSteps Steps(bool work) {
    ImageSteps steps;
    steps.read = [this](std::size_t n, std::size_t slot) {
      // exchange() returns the old value, so true means that another reading is still between here
      // and the store(false) below.
      if (reading_.exchange(true)) ++read_out_of_order_;  // two readings at once
      // With 3 slots and 2 images written, images 2, 3 and 4 may be held. Reading image 5 would
      // take over a slot whose image is not yet written.
      if (n >= written_ + slots_) ++read_too_far_;
      if (n != read_) ++read_out_of_order_;
      std::this_thread::yield();  // widens the window in which another thread could step in
      read_ = n + 1;
      // Steps of ten leave room for the work step's 1: image 7 must arrive as 71 with work. Work
      // left out gives 70, work done twice 72, and another image's value differs by at least 9.
      values_[slot] = 10 * n;
      reading_.store(false);
      return true;
    };
    if (work) {
      steps.work = [this](std::size_t, std::size_t slot) { values_[slot] += 1; };
    }
    steps.write = [this, work](std::size_t n, std::size_t slot) {
      // Writing must stay on the thread that made the Recorder, the same one that calls
      // RunImagePipeline. That is why written_order_ needs no lock.
      EXPECT_EQ(std::this_thread::get_id(), caller_);
      EXPECT_EQ(values_[slot], 10 * n + (work ? 1 : 0)) << "image " << n;
      written_order_.push_back(n);
      // Now and then a slow file, so that the reading thread fills every slot and sleeps.
      if (n % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      // Set last, after the slot's value is checked and any sleep is over, so a reading that takes
      // the slot during the write is counted as too far.
      written_ = n + 1;
    };
    return steps;
  }

  std::vector<std::size_t> Written() const { return written_order_; }
  int ReadTooFar() const { return read_too_far_; }
  int ReadOutOfOrder() const { return read_out_of_order_; }

 private:
  const std::size_t slots_;
  const std::thread::id caller_ = std::this_thread::get_id();
  std::vector<std::size_t> values_;  // each slot is touched by one step at a time
  std::atomic<std::size_t> written_ = 0;
  std::atomic<bool> reading_ = false;
  std::size_t read_ = 0;  // touched by one reading at a time
  std::atomic<int> read_too_far_ = 0;
  std::atomic<int> read_out_of_order_ = 0;
  std::vector<std::size_t> written_order_;
};

std::vector<std::size_t> Sequence(std::size_t count) {
  std::vector<std::size_t> numbers(count);
  for (std::size_t n = 0; n < count; ++n) numbers[n] = n;
  return numbers;
}

TEST(ImagePipelineTest, EveryImageIsReadAndWrittenInOrderWithinItsSlots) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.what);
    // 3000 images are far more than the largest shape's 32 slots, so each slot is reused many
    // times.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3000}}) {
      Recorder recorder(s.shape);
      EXPECT_EQ(RunImagePipeline(count, s.shape, recorder.Steps(s.work)), count);
      EXPECT_EQ(recorder.Written(), Sequence(count));
      EXPECT_EQ(recorder.ReadTooFar(), 0) << "an image was read into a slot still in use";
      EXPECT_EQ(recorder.ReadOutOfOrder(), 0);
    }
  }
}

TEST(ImagePipelineTest, TheRunEndsWhereReadingFindsNoImage) {
  for (const Shape& s : kShapes) {
    for (const std::size_t last : {std::size_t{0}, std::size_t{1}, std::size_t{700}}) {
      SCOPED_TRACE(std::string(s.what) + ", " + std::to_string(last) + " images");
      Recorder recorder(s.shape);
      ImageSteps steps = recorder.Steps(s.work);
      // A copy of the recorder's step, taken before steps.read is replaced. The new step calls the
      // copy, not itself.
      const auto read = steps.read;
      std::atomic<int> reads_past_the_end = 0;
      steps.read = [&](std::size_t n, std::size_t slot) {
        // Image number last is the one reading that finds nothing. A number above it means that
        // reading went on after being told to stop.
        if (n > last) ++reads_past_the_end;
        return n < last && read(n, slot);
      };
      EXPECT_EQ(RunImagePipeline(1000, s.shape, steps), last);
      EXPECT_EQ(recorder.Written(), Sequence(last));
      EXPECT_EQ(reads_past_the_end, 0);
    }
  }
}

// Needs two workers holding images 0 and 1 at the same time; with one worker, image 0 would wait
// forever.
TEST(ImagePipelineTest, ImagesEncodedOutOfOrderAreWrittenInOrder) {
  // Image 0's encoding waits until image 1's is done, so image 1 is ready first.
  std::mutex mutex;
  std::condition_variable changed;
  bool second_encoded = false;
  std::vector<std::size_t> written;
  ImageSteps steps;
  steps.read = [](std::size_t, std::size_t) { return true; };
  steps.work = [&](std::size_t n, std::size_t) {
    std::unique_lock lock(mutex);
    // The condition is tested under the lock before sleeping, so nothing is missed if image 1 was
    // done first.
    if (n == 0) changed.wait(lock, [&] { return second_encoded; });
    if (n == 1) second_encoded = true;
    changed.notify_all();
  };
  steps.write = [&](std::size_t n, std::size_t) { written.push_back(n); };
  RunImagePipeline(4, {4, true, 2}, steps);
  EXPECT_EQ(written, Sequence(4));
}

TEST(ImagePipelineTest, TheFirstFailureStopsTheRunAtItsImage) {
  enum class Step { kRead, kWork, kWrite };
  struct Failure {
    const char* what;
    Step step;
    std::size_t image;
  };
  const Failure failures[] = {
      {"reading image 0", Step::kRead, 0},    {"reading image 7", Step::kRead, 7},
      {"working on image 0", Step::kWork, 0}, {"working on image 7", Step::kWork, 7},
      {"writing image 0", Step::kWrite, 0},   {"writing image 7", Step::kWrite, 7},
  };
  constexpr std::size_t kCount = 40;
  for (const Shape& s : kShapes) {
    for (const Failure& f : failures) {
      if (f.step == Step::kWork && !s.work) continue;
      SCOPED_TRACE(std::string(s.what) + ", " + f.what);
      std::vector<std::size_t> written;
      auto step = [&](Step which) {
        // which is copied because it is a parameter of step and is gone when the returned function
        // runs. What is captured by reference lives until the run is over.
        return [&, which](std::size_t n, std::size_t) {
          if (which == f.step && n == f.image)
            throw std::runtime_error("image " + std::to_string(n));
          // A later image failing too must not hide the first failure.
          if (which == f.step && n == f.image + 2) throw std::runtime_error("a later image");
          if (which == Step::kWrite) written.push_back(n);
        };
      };
      const ImageStep read = step(Step::kRead);
      // The read step must return whether an image was found, which the plain step does not, so
      // the comma expression adds true.
      ImageSteps steps{[&](std::size_t n, std::size_t slot) { return read(n, slot), true; },
                       s.work ? step(Step::kWork) : ImageStep(), step(Step::kWrite)};
      try {
        RunImagePipeline(kCount, s.shape, steps);
        ADD_FAILURE() << "the run did not fail";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "image " + std::to_string(f.image));
      }
      // Images before the failing one are still written, and the failing one is not: a failure at
      // image 7 leaves 0 to 6, whichever step threw.
      EXPECT_EQ(written, Sequence(f.image));
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
