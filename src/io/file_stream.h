// A buffered reader over one file, with exact end-of-file semantics.
//
// Invariant: buffer_start_ <= position of any buffered byte < buffer_start_ + buffer_size_;
// position_ may lie anywhere at or after 0, also past the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

class FileStream {
 public:
  /// Reads `file`, which must be open.
  explicit FileStream(std::unique_ptr<File> file);

  /// Moves to an absolute position. A negative position is refused: false, position unchanged.
  bool Seek(std::int64_t position);
  std::int64_t Position() const { return position_; }

  /// Reads up to `count` bytes; fewer at the end of the file, none at or past it. Never fails.
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    if (const std::uint8_t* from = ReadBuffered(count)) {
      std::memcpy(out, from, count);
      return count;
    }
    return ReadSlow(out, count);
  }

  /// Reads `count` bytes without copying when all of them are already buffered: returns where
  /// they lie, valid until the next read or seek. Otherwise returns null and reads nothing.
  const std::uint8_t* ReadBuffered(std::size_t count) {
    if (position_ >= buffer_start_ &&
        static_cast<std::int64_t>(count) <= buffer_start_ + buffer_size_ - position_) {
      const std::uint8_t* from = buffer_.data() + (position_ - buffer_start_);
      position_ += static_cast<std::int64_t>(count);
      return from;
    }
    return nullptr;
  }

  /// The bytes from the position to the end of the buffer, already read from the file (none
  /// when the position lies outside the buffer); valid until the next read or seek. Consuming
  /// them is Advance().
  std::span<const std::uint8_t> Buffered() const {
    if (position_ < buffer_start_ || position_ >= buffer_start_ + buffer_size_) return {};
    return {buffer_.data() + (position_ - buffer_start_),
            static_cast<std::size_t>(buffer_start_ + buffer_size_ - position_)};
  }

  /// Moves past `count` <= Buffered().size() bytes, as reading them would.
  void Advance(std::size_t count) { position_ += static_cast<std::int64_t>(count); }

  /// Reads one byte into `value`; at or past the end `value` keeps what it held.
  bool ReadByte(std::uint8_t& value) {
    if (const std::uint8_t* from = ReadBuffered(1)) {
      value = *from;
      return true;
    }
    return ReadSlow(&value, 1) == 1;
  }

  /// The size when the file was opened; nobody else can change it while we hold it.
  std::int64_t Size() const { return size_; }

 private:
  std::size_t ReadSlow(std::uint8_t* out, std::size_t count);

  static constexpr std::size_t kBufferCapacity = 64 * 1024;

  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t buffer_start_ = 0;
  std::int64_t buffer_size_ = 0;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

/// Opens `name` for reading without sharing; throws IoError kOpenInput.
FileStream OpenInput(FileSystem& fs, const FileName& name);

}  // namespace sprite2bmp
