#include "cli/image_pipeline.h"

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
  bool encode;
};

const Shape kShapes[] = {
    {"in turn", {1, false, 1}, true},
    {"one slot, decoder thread", {1, true, 1}, false},
    {"three slots, decoder thread", {3, true, 1}, false},
    {"thirty-two slots, decoder thread", {32, true, 1}, false},
    {"six slots, three encoders", {6, true, 3}, true},
    {"two slots, four encoders", {2, true, 4}, true},
};

// Every image passes its number through its slot from step to step, so an image whose slot was
// taken over before it was written arrives with the wrong number.
class Recorder {
 public:
  explicit Recorder(const ImagePipelineShape& shape) : slots_(shape.slots), values_(shape.slots) {}

  ImageSteps Steps(bool encode) {
    ImageSteps steps;
    steps.decode = [this](std::size_t n, std::size_t slot) {
      if (decoding_.exchange(true)) ++decoded_out_of_order_;  // two decodings at once
      if (n >= written_ + slots_) ++decoded_too_far_;
      if (n != decoded_) ++decoded_out_of_order_;
      std::this_thread::yield();  // widens the window in which another thread could step in
      decoded_ = n + 1;
      values_[slot] = 10 * n;
      decoding_.store(false);
    };
    if (encode) {
      steps.encode = [this](std::size_t, std::size_t slot) { values_[slot] += 1; };
    }
    steps.write = [this, encode](std::size_t n, std::size_t slot) {
      EXPECT_EQ(std::this_thread::get_id(), caller_);
      EXPECT_EQ(values_[slot], 10 * n + (encode ? 1 : 0)) << "image " << n;
      written_order_.push_back(n);
      // Now and then a slow file, so that the decoding thread fills every slot and sleeps.
      if (n % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      written_ = n + 1;
    };
    return steps;
  }

  std::vector<std::size_t> Written() const { return written_order_; }
  int DecodedTooFar() const { return decoded_too_far_; }
  int DecodedOutOfOrder() const { return decoded_out_of_order_; }

 private:
  const std::size_t slots_;
  const std::thread::id caller_ = std::this_thread::get_id();
  std::vector<std::size_t> values_;  // each slot is touched by one step at a time
  std::atomic<std::size_t> written_ = 0;
  std::atomic<bool> decoding_ = false;
  std::size_t decoded_ = 0;  // touched by one decoding at a time
  std::atomic<int> decoded_too_far_ = 0;
  std::atomic<int> decoded_out_of_order_ = 0;
  std::vector<std::size_t> written_order_;
};

std::vector<std::size_t> Sequence(std::size_t count) {
  std::vector<std::size_t> numbers(count);
  for (std::size_t n = 0; n < count; ++n) numbers[n] = n;
  return numbers;
}

TEST(ImagePipelineTest, EveryImageIsDecodedAndWrittenInOrderWithinItsSlots) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.what);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3000}}) {
      Recorder recorder(s.shape);
      RunImagePipeline(count, s.shape, recorder.Steps(s.encode));
      EXPECT_EQ(recorder.Written(), Sequence(count));
      EXPECT_EQ(recorder.DecodedTooFar(), 0) << "an image was decoded into a slot still in use";
      EXPECT_EQ(recorder.DecodedOutOfOrder(), 0);
    }
  }
}

TEST(ImagePipelineTest, ImagesEncodedOutOfOrderAreWrittenInOrder) {
  // Image 0's encoding waits until image 1's is done, so image 1 is ready first.
  std::mutex mutex;
  std::condition_variable changed;
  bool second_encoded = false;
  std::vector<std::size_t> written;
  ImageSteps steps;
  steps.decode = [](std::size_t, std::size_t) {};
  steps.encode = [&](std::size_t n, std::size_t) {
    std::unique_lock lock(mutex);
    if (n == 0) changed.wait(lock, [&] { return second_encoded; });
    if (n == 1) second_encoded = true;
    changed.notify_all();
  };
  steps.write = [&](std::size_t n, std::size_t) { written.push_back(n); };
  RunImagePipeline(4, {4, true, 2}, steps);
  EXPECT_EQ(written, Sequence(4));
}

TEST(ImagePipelineTest, TheFirstFailureStopsTheRunAtItsImage) {
  enum class Step { kDecode, kEncode, kWrite };
  struct Failure {
    const char* what;
    Step step;
    std::size_t image;
  };
  const Failure failures[] = {
      {"decoding image 0", Step::kDecode, 0}, {"decoding image 7", Step::kDecode, 7},
      {"encoding image 0", Step::kEncode, 0}, {"encoding image 7", Step::kEncode, 7},
      {"writing image 0", Step::kWrite, 0},   {"writing image 7", Step::kWrite, 7},
  };
  constexpr std::size_t kCount = 40;
  for (const Shape& s : kShapes) {
    for (const Failure& f : failures) {
      if (f.step == Step::kEncode && !s.encode) continue;
      SCOPED_TRACE(std::string(s.what) + ", " + f.what);
      std::vector<std::size_t> written;
      auto step = [&](Step which) {
        return [&, which](std::size_t n, std::size_t) {
          if (which == f.step && n == f.image)
            throw std::runtime_error("image " + std::to_string(n));
          // A later image failing too must not hide the first failure.
          if (which == f.step && n == f.image + 2) throw std::runtime_error("a later image");
          if (which == Step::kWrite) written.push_back(n);
        };
      };
      ImageSteps steps{step(Step::kDecode), s.encode ? step(Step::kEncode) : ImageStep(),
                       step(Step::kWrite)};
      try {
        RunImagePipeline(kCount, s.shape, steps);
        ADD_FAILURE() << "the run did not fail";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "image " + std::to_string(f.image));
      }
      EXPECT_EQ(written, Sequence(f.image));
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
