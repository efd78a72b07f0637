// io_floor [--handoff] ARCHIVE: the least any converter must do. Reads the archive once and
// creates one file per image, under the converter's output names and with the size of its BMP
// files, each written from one ready buffer with one call. Its time is the floor that sprite2bmp
// is measured against.
//
// With --handoff, another thread fills each file's buffer (sixteen in turn) before the writing
// thread writes it: the least a converter that draws on one processor and writes on another
// must do, since the writer then copies bytes from the other processor's cache.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const bool handoff = argc == 3 && std::strcmp(argv[1], "--handoff") == 0;
  if (argc != 2 && !handoff) {
    std::fprintf(stderr, "usage: io_floor [--handoff] ARCHIVE\n");
    return 2;
  }
  const std::string archive = argv[argc - 1];
  // Every byte of the archive passes through one reused buffer, as a streaming reader's would.
  const int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  std::uint8_t header[4] = {0, 0, 0, 0};
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(in, chunk.data(), chunk.size())) > 0;) {
    for (std::size_t i = total; i < 4 && i < total + static_cast<std::size_t>(got); ++i) {
      header[i] = chunk[i - total];
    }
    total += static_cast<std::size_t>(got);
  }
  ::close(in);
  if (total < 4) return 1;

  const unsigned count = header[0] << 8 | header[1];
  const std::size_t width = header[2];
  const std::size_t height = header[3];
  const std::size_t stride = (width * 3 + 3) & ~std::size_t{3};
  const std::size_t file_size = width == 0 || height == 0 ? 0 : 54 + stride * height;
  // As in sprite2bmp, the filling thread runs at most kBuffers images ahead, and each thread
  // that must wait sleeps until the other has moved half the buffers on.
  constexpr unsigned kBuffers = 16;
  constexpr unsigned kBatch = kBuffers / 2;
  std::vector<std::vector<std::uint8_t>> buffers(handoff ? kBuffers : 1,
                                                 std::vector<std::uint8_t>(file_size, 0x7F));
  std::mutex mutex;
  std::condition_variable filler_wake;
  std::condition_variable writer_wake;
  unsigned filled = 0;   // under mutex
  unsigned written = 0;  // under mutex
  std::jthread filler;
  if (handoff) {
    filler = std::jthread([&] {
      for (unsigned n = 0; n < count; ++n) {
        {
          std::unique_lock lock(mutex);
          if (n >= written + kBuffers) {
            filler_wake.wait(lock, [&] { return n + kBatch <= written + kBuffers; });
          }
        }
        std::memset(buffers[n % kBuffers].data(), static_cast<int>(n & 0x7F), file_size);
        bool wake = false;
        {
          const std::lock_guard lock(mutex);
          filled = n + 1;
          wake = filled == count || filled >= written + kBatch;
        }
        if (wake) writer_wake.notify_one();
      }
    });
  }

  // The converter's naming: the extension after the last separator becomes "_<n>.bmp".
  std::size_t stem = archive.size();
  const std::size_t dot = archive.rfind('.');
  const std::size_t separator = archive.find_last_of("/\\:");
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem = dot;
  std::string name = archive.substr(0, stem) + "_";
  const std::size_t number_at = name.size();

  for (unsigned n = 0; n < count; ++n) {
    name.resize(number_at);
    name += std::to_string(n);
    name += ".bmp";
    if (handoff) {
      std::unique_lock lock(mutex);
      if (filled <= n) {
        writer_wake.wait(lock, [&] { return filled == count || filled >= n + kBatch; });
      }
    }
    const std::vector<std::uint8_t>& image = buffers[n % buffers.size()];
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) std::_Exit(1);
    if (file_size > 0 && ::write(out, image.data(), file_size) != static_cast<ssize_t>(file_size)) {
      std::_Exit(1);
    }
    if (::close(out) != 0) std::_Exit(1);
    if (handoff) {
      bool wake = false;
      {
        const std::lock_guard lock(mutex);
        written = n + 1;
        wake = n + 1 + kBuffers >= filled + kBatch;
      }
      if (wake) filler_wake.notify_one();
    }
  }
  return 0;
}
