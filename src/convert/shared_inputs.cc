/*
 * Keeps a set of held names, one holder for each. Opening waits until the name is free, claims it
 * and wraps the file; closing or destroying the wrapper frees the name and wakes the waiters.
 */
#include "convert/shared_inputs.h"

#include <filesystem>

namespace sprite2bmp {

// The file, and the turn: the next thread may open the file once this one is closed.
class SharedInputs::TurnFile final : public File {
 public:
  TurnFile(SharedInputs& owner, FileName key, std::unique_ptr<File> file)
      : owner_(owner), key_(std::move(key)), file_(std::move(file)) {}
  ~TurnFile() override { Close(); }

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    return file_->ReadAt(offset, out, count);
  }
  std::int64_t Size() override { return file_->Size(); }
  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    return file_->Write(data, count);
  }
  std::size_t WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) override {
    return file_->WriteAt(offset, data, count);
  }
  bool Close() override {
    // A repeated close, such as the destructor's, must not free a name another thread has since
    // claimed.
    if (released_) return true;
    released_ = true;
    // Closed before the name is freed, or the next thread could open it too early.
    const bool closed = file_->Close();
    owner_.Release(key_);
    return closed;
  }

 private:
  SharedInputs& owner_;
  FileName key_;
  std::unique_ptr<File> file_;
  bool released_ = false;
};

std::unique_ptr<File> SharedInputs::OpenForReading(const FileName& name) {
  // "p.pal" and "./p.pal" are one file to take turns at.
  FileName key = std::filesystem::path(name).lexically_normal().native();
  {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Tested and claimed under one lock, so two threads cannot both find the name free.
    released_.wait(lock, [&] { return held_.count(key) == 0; });
    --waiting_;
    held_.insert(key);
  }
  auto file = fs_.OpenForReading(name);
  if (!file) {
    // Without this, a failed open would leave later callers waiting for ever.
    Release(key);
    return nullptr;
  }
  return std::make_unique<TurnFile>(*this, std::move(key), std::move(file));
}

void SharedInputs::Release(const FileName& key) {
  {
    const std::lock_guard lock(mutex_);
    held_.erase(key);
  }
  // Waiters for different names share this condition, so waking just one could pick the wrong
  // thread.
  released_.notify_all();
}

std::size_t SharedInputs::Waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace sprite2bmp
