// A read-only file whose bytes are in memory, for builds without a file system.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "io/file_system.h"

namespace sprite2bmp {

// Serves reads from a byte vector it owns, cutting each one short at the end of the data, and
// reports every write as storing nothing.
class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // Must come before the subtraction below: past the end, the negative difference would become a
    // huge unsigned count.
    if (offset < 0 || offset >= size) return 0;
    // With 10 bytes, offset 8 and count 5, this takes 2.
    const std::size_t take = std::min(count, static_cast<std::size_t>(size - offset));
    std::memcpy(out, bytes_.data() + offset, take);
    return take;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t Write(const std::uint8_t*, std::size_t) override { return 0; }
  bool Close() override { return true; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sprite2bmp
