// A file system for benchmarks: inputs come from memory, outputs are taken and dropped, so that
// only our side of a conversion is measured and thousands of outputs need no memory.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "io/file_system.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::bench {

// Opening for reading, examining and locking go to the in-memory inputs; creating, renaming and
// removing report success without touching them. An output therefore cannot be opened or examined
// afterwards, and an input survives being replaced or removed, so one object can serve many
// iterations.
class DiscardingFileSystem final : public FileSystem {
 public:
  void AddFile(const FileName& name, std::vector<std::uint8_t> contents) {
    inputs_.AddFile(name, std::move(contents));
  }
  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    return inputs_.OpenForReading(name);
  }
  std::unique_ptr<File> CreateOrReplace(const FileName&) override {
    return std::make_unique<DiscardingFile>();
  }
  bool CreateFolders(const FileName&) override { return true; }
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    // The same `beside` gives the same name each time; nothing can clash, as no file is stored
    // under it.
    created = beside + AsciiFileName(".tmp");
    return std::make_unique<DiscardingFile>();
  }
  bool Rename(const FileName&, const FileName&) override { return true; }
  bool Remove(const FileName&) override { return true; }
  std::optional<FileFacts> Examine(const FileName& name, bool follow_links) override {
    return inputs_.Examine(name, follow_links);
  }
  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override {
    return inputs_.Lock(name, lock_name);
  }

 private:
  class DiscardingFile final : public File {
   public:
    // Nothing is kept, so reading back yields no bytes and the size stays 0 after any write.
    std::size_t ReadAt(std::int64_t, std::uint8_t*, std::size_t) override { return 0; }
    std::int64_t Size() override { return 0; }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
      // Makes the pointer count as used, so the compiler cannot discard it. The bytes are not
      // copied, and returning `count` reports a complete write.
      benchmark::DoNotOptimize(data);
      return count;
    }
    std::size_t WriteAt(std::int64_t, const std::uint8_t* data, std::size_t count) override {
      benchmark::DoNotOptimize(data);
      return count;
    }
    bool Close() override { return true; }
  };

  MemoryFileSystem inputs_;
};

}  // namespace sprite2bmp::bench
