#include "cli/image_pipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// How often a waiting thread looks again, giving its processor to any other thread in between,
// before it sleeps: about 100 microseconds. A wake-up through the system costs the writer more
// than that on a virtual machine, while the image it waits for usually comes sooner; yielding
// keeps the waiting from taking a busy machine's processor from others.
constexpr int kLooksBeforeSleep = 200;

// The threads of one run and what they share. Image n lives in slot n % slots from its decoding
// until its writing ends. One image is decoded at a time, in order: a thread claims image n by
// moving claimed_ from n to n + 1 once decoded_ is n. The writer decodes or encodes the image
// it needs itself when no other thread has claimed it, so a thread that the system keeps
// waiting never holds the writing up for long.
class Pipeline {
 public:
  Pipeline(std::size_t count, const ImagePipelineShape& shape, const ImageSteps& steps)
      : count_(count),
        slots_(shape.slots),
        steps_(steps),
        states_(shape.slots),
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
      for (;;) {
        const SlotState state = states_[slot].load();
        if (state == SlotState::kReady) break;
        if (state == SlotState::kFailed) std::rethrow_exception(errors_[slot]);
        if (ClaimDecoding(n)) {
          DecodeClaimed(n);
        } else if (CanClaimEncoding(n, state) && ClaimEncoding(n)) {
          EncodeClaimed(n);
        } else {
          WaitUntil([&] {
            const SlotState now = states_[slot].load();
            return now == SlotState::kReady || now == SlotState::kFailed || CanClaimDecoding(n) ||
                   CanClaimEncoding(n, now);
          });
        }
      }
      steps_.write(n, slot);
      states_[slot].store(SlotState::kFree);
      written_.store(n + 1);
      WakeSleepers();
    }
  }

 private:
  enum class SlotState : std::uint8_t { kFree, kDecoded, kReady, kFailed };

  void Decode() {
    for (;;) {
      WaitUntil([&] {
        const std::size_t n = claimed_.load();
        return DecodingOver() || (CanClaimDecoding(n) && n < written_.load() + slots_);
      });
      if (stopping_.load() || DecodingOver()) return;
      const std::size_t n = claimed_.load();
      if (n < written_.load() + slots_ && ClaimDecoding(n)) DecodeClaimed(n);
    }
  }

  void Encode() {
    for (;;) {
      WaitUntil([&] { return encoded_.load() < decoded_.load() || DecodingOver(); });
      if (stopping_.load()) return;
      const std::size_t n = encoded_.load();
      if (n >= decoded_.load()) {
        if (DecodingOver()) return;
        continue;
      }
      if (ClaimEncoding(n)) EncodeClaimed(n);
    }
  }

  bool DecodingOver() const {
    return stopping_.load() || decoding_failed_.load() || decoded_.load() == count_;
  }

  // Image n is next to decode and nobody is decoding.
  bool CanClaimDecoding(std::size_t n) const {
    return n < count_ && claimed_.load() == n && decoded_.load() == n && !decoding_failed_.load();
  }
  // Once claimed_ is still n, nobody has begun image n, so decoded_ is still n too.
  bool ClaimDecoding(std::size_t n) {
    return CanClaimDecoding(n) && claimed_.compare_exchange_strong(n, n + 1);
  }

  bool CanClaimEncoding(std::size_t n, SlotState state) const {
    return steps_.encode && state == SlotState::kDecoded && encoded_.load() == n;
  }
  bool ClaimEncoding(std::size_t n) { return encoded_.compare_exchange_strong(n, n + 1); }

  void DecodeClaimed(std::size_t n) {
    const std::size_t slot = n % slots_;
    try {
      steps_.decode(n, slot);
    } catch (...) {
      errors_[slot] = std::current_exception();
      states_[slot].store(SlotState::kFailed);
      decoding_failed_.store(true);
      WakeSleepers();
      return;
    }
    states_[slot].store(steps_.encode ? SlotState::kDecoded : SlotState::kReady);
    decoded_.store(n + 1);
    WakeSleepers();
  }

  void EncodeClaimed(std::size_t n) {
    const std::size_t slot = n % slots_;
    try {
      steps_.encode(n, slot);
      states_[slot].store(SlotState::kReady);
    } catch (...) {
      errors_[slot] = std::current_exception();
      states_[slot].store(SlotState::kFailed);
    }
    WakeSleepers();
  }

  // Looks a while, then sleeps until `done` or the run stops. Every change that can make a
  // waiter's condition true is followed by WakeSleepers().
  template <typename Done>
  void WaitUntil(Done done) {
    for (int i = 0; i < kLooksBeforeSleep; ++i) {
      if (stopping_.load() || done()) return;
      std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, [&] { return stopping_.load() || done(); });
    sleepers_.fetch_sub(1);
  }

  void WakeSleepers() {
    if (sleepers_.load() == 0) return;
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
  }

  void Stop() {
    stopping_.store(true);
    {
      const std::lock_guard lock(mutex_);
      wake_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const std::size_t count_;
  const std::size_t slots_;
  const ImageSteps& steps_;

  // Sequentially consistent throughout: a sleeper counts itself before it looks, a waker looks
  // at the count after its change, so one of them always sees the other.
  std::vector<std::atomic<SlotState>> states_;
  std::vector<std::exception_ptr> errors_;  // set before the slot's state says kFailed
  std::atomic<std::size_t> claimed_ = 0;    // images whose decoding has begun
  std::atomic<std::size_t> decoded_ = 0;    // images decoded
  std::atomic<std::size_t> encoded_ = 0;    // images whose encoding has begun
  std::atomic<std::size_t> written_ = 0;    // images written
  std::atomic<bool> decoding_failed_ = false;
  std::atomic<bool> stopping_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<int> sleepers_ = 0;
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
