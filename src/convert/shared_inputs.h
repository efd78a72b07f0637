// The jobs of one run read the same palettes. Every file is opened without sharing, so a job
// that opened a palette while another held it would fail as if another program held it: here
// the jobs take turns instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

#include "io/file_system.h"

namespace sprite2bmp {

/// Passes everything to `fs`, but an input that another thread of this run holds is waited for
/// rather than refused. A conversion holds one input at a time (each palette is closed before the
/// next file opens), so waiting cannot go round in a circle.
class SharedInputs final : public FileSystem {
 public:
  explicit SharedInputs(FileSystem& fs) : fs_(fs) {}

  std::unique_ptr<File> OpenForReading(const FileName& name) override;
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    return fs_.CreateOrReplace(name);
  }
  bool CreateFolders(const FileName& name) override { return fs_.CreateFolders(name); }
  std::string LastFailureCause() const override { return fs_.LastFailureCause(); }
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    return fs_.CreateTemporary(beside, created);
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

  /// How many threads wait for an input now.
  std::size_t Waiting() const;

 private:
  class TurnFile;
  void Release(const FileName& key);

  FileSystem& fs_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<FileName> held_;  // by this run's threads, as normal names
  std::size_t waiting_ = 0;
};

}  // namespace sprite2bmp
