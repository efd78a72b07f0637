/*
 * Serves reads from one buffered window of the file, refilled from the current position when that
 * lies outside it. Seeking only moves the position, so going back within the window needs no new
 * read.
 */
#include "io/file_stream.h"

#include <algorithm>
#include <cstring>

#include "io/io_error.h"

namespace sprite2bmp {

// The size is asked of file_, which is declared first and so already holds the moved pointer.
FileStream::FileStream(std::unique_ptr<File> file)
    : file_(std::move(file)), buffer_(kBufferCapacity), size_(file_->Size()) {}

FileStream OpenInput(FileSystem& fs, const FileName& name) {
  auto file = fs.OpenForReading(name);
  if (!file) throw IoError(IoFailure::kOpenInput, name, fs.LastFailureCause());
  return FileStream(std::move(file));
}

bool FileStream::Seek(std::int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

std::size_t FileStream::ReadSlow(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  // Past the end nothing can arrive: answer without asking the system, however often asked.
  while (done < count && position_ < size_) {
    if (position_ < buffer_start_ || position_ >= buffer_start_ + buffer_size_) {
      buffer_start_ = position_;
      buffer_size_ =
          static_cast<std::int64_t>(file_->ReadAt(position_, buffer_.data(), kBufferCapacity));
      // The file gave nothing before its recorded size; without this the loop would never end.
      if (buffer_size_ == 0) break;
    }
    const auto offset = static_cast<std::size_t>(position_ - buffer_start_);
    // With 30 bytes left in the buffer, a read of 100 takes 30, refills, then takes up to 70.
    const std::size_t take =
        std::min(count - done, static_cast<std::size_t>(buffer_size_) - offset);
    std::memcpy(out + done, buffer_.data() + offset, take);
    done += take;
    position_ += static_cast<std::int64_t>(take);
  }
  return done;
}

}  // namespace sprite2bmp
