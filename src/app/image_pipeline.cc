#include "app/image_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sprite2bmp {
namespace {

void RunInTurn(std::size_t count, const ImageSteps& steps) {
  for (std::size_t n = 0; n < count; ++n) {
    steps.decode(n, 0);
    if (steps.encode) steps.encode(n, 0);
    steps.write(n, 0);
  }
}

// The threads of one run and what they share. Image n lives in slot n % slots from its decoding
// until its writing ends. One image is decoded at a time, in order; the writer decodes or
// encodes the image it needs itself when no other thread has started it, so a decoder thread
// that the system keeps waiting never holds the writing up for long.
class Pipeline {
 public:
  Pipeline(std::size_t count, const ImagePipelineShape& shape, const ImageSteps& steps)
      : count_(count),
        slots_(shape.slots),
        low_water_(shape.slots / 2),
        steps_(steps),
        states_(shape.slots, SlotState::kFree),
        errors_(shape.slots) {}
  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Starts the decoder and `encoders` threads; false when the system gives no thread, before
  /// any image was decoded.
  bool Start(std::size_t encoders) {
    try {
      if (steps_.encode) {
        for (std::size_t i = 0; i < encoders; ++i) threads_.emplace_back([this] { Encode(); });
      }
      // Last, so that nothing is decoded unless every thread runs.
      threads_.emplace_back([this] { Decode(); });
    } catch (const std::system_error&) {
      Stop();
      return false;
    }
    return true;
  }

  /// Writes every image in turn on the calling thread.
  void Write() {
    for (std::size_t n = 0; n < count_; ++n) {
      const std::size_t slot = n % slots_;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (states_[slot] == SlotState::kReady) break;
          if (states_[slot] == SlotState::kFailed) std::rethrow_exception(errors_[slot]);
          if (decoded_ == n && !decoding_) {
            DecodeNext(lock);
          } else if (states_[slot] == SlotState::kDecoded && encoded_ == n) {
            EncodeNext(lock);
          } else {
            writer_wake_.wait(lock);
          }
        }
      }
      steps_.write(n, slot);
      bool wake_decoder = false;
      {
        const std::lock_guard lock(mutex_);
        states_[slot] = SlotState::kFree;
        written_ = n + 1;
        wake_decoder = decoder_waiting_ && !decoding_ && decoded_ - written_ <= low_water_;
      }
      if (wake_decoder) decoder_wake_.notify_one();
    }
  }

 private:
  enum class SlotState { kFree, kDecoded, kReady, kFailed };

  void Decode() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !decoding_over_) {
      if (decoding_ || decoded_ >= written_ + slots_) {
        // Every slot is taken or the writer is decoding: sleep until the writer has emptied
        // most slots, so that one wake-up decodes several images.
        decoder_waiting_ = true;
        decoder_wake_.wait(lock, [&] {
          return stopping_ || decoding_over_ || (!decoding_ && decoded_ - written_ <= low_water_);
        });
        decoder_waiting_ = false;
      } else {
        DecodeNext(lock);
      }
    }
  }

  void Encode() {
    std::unique_lock lock(mutex_);
    for (;;) {
      encoder_wake_.wait(lock, [&] { return stopping_ || encoded_ < decoded_ || decoding_over_; });
      if (stopping_ || encoded_ == decoded_) return;
      EncodeNext(lock);
    }
  }

  // Decodes image decoded_, with `lock` held on entry and on return but not during the step.
  void DecodeNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t n = decoded_;
    const std::size_t slot = n % slots_;
    decoding_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      steps_.decode(n, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    decoding_ = false;
    if (error) {
      Fail(slot, error);
      decoding_over_ = true;
    } else {
      states_[slot] = steps_.encode ? SlotState::kDecoded : SlotState::kReady;
      decoded_ = n + 1;
      decoding_over_ = decoded_ == count_;
    }
    if (decoding_over_) {
      encoder_wake_.notify_all();
    } else if (steps_.encode) {
      encoder_wake_.notify_one();
    }
    writer_wake_.notify_one();
  }

  // Encodes image encoded_, with `lock` held on entry and on return but not during the step.
  void EncodeNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t n = encoded_++;
    const std::size_t slot = n % slots_;
    lock.unlock();
    std::exception_ptr error;
    try {
      steps_.encode(n, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      Fail(slot, error);
    } else {
      states_[slot] = SlotState::kReady;
    }
    writer_wake_.notify_one();
  }

  // Called with the mutex held.
  void Fail(std::size_t slot, std::exception_ptr error) {
    states_[slot] = SlotState::kFailed;
    errors_[slot] = std::move(error);
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    decoder_wake_.notify_all();
    encoder_wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const std::size_t count_;
  const std::size_t slots_;
  const std::size_t low_water_;  // images in flight at which a sleeping decoder resumes
  const ImageSteps& steps_;

  std::mutex mutex_;
  std::condition_variable decoder_wake_;
  std::condition_variable encoder_wake_;
  std::condition_variable writer_wake_;
  std::vector<SlotState> states_;
  std::vector<std::exception_ptr> errors_;
  std::size_t decoded_ = 0;  // images 0 to decoded_ - 1 are decoded
  std::size_t encoded_ = 0;  // images 0 to encoded_ - 1 are encoded or being encoded
  std::size_t written_ = 0;  // images 0 to written_ - 1 are written
  bool decoding_ = false;    // image decoded_ is being decoded
  bool decoding_over_ = false;
  bool decoder_waiting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunImagePipeline(std::size_t count, const ImagePipelineShape& shape, const ImageSteps& steps) {
  if (count == 0) return;
  if (shape.threaded && shape.slots > 0) {
    Pipeline pipeline(count, shape, steps);
    if (pipeline.Start(shape.encoders > 0 ? shape.encoders : 1)) {
      pipeline.Write();
      return;
    }
  }
  RunInTurn(count, steps);
}

}  // namespace sprite2bmp
