/*
 * Computes CRC-32 sums and tests a zlib stream by inflating it. One inflate state runs through the
 * parts in order, its output overwriting a scratch buffer, so only the count of bytes made
 * survives. The first fault found ends the check with its wording; lack of memory throws instead.
 */
#include "image/zlib_checks.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string_view>

namespace sprite2bmp {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0, Z_NULL, 0);
  // zlib takes at most UINT_MAX bytes a call.
  for (std::size_t at = 0; at < bytes.size();) {
    const auto size = static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, UINT_MAX));
    crc = crc32(crc, bytes.data() + at, size);
    at += size;
  }
  return static_cast<std::uint32_t>(crc);
}

std::string CheckZlibStream(std::span<const std::span<const std::uint8_t>> parts,
                            std::uint64_t length) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
  // Frees the inflate state on every way out, early returns and exceptions included.
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  std::array<Bytef, 64 * 1024> scratch;
  std::uint64_t made = 0;
  bool ended = false;
  for (const auto part : parts) {
    for (std::size_t at = 0; at < part.size();) {
      if (ended) return "bytes after the end of its image data";
      const auto size = static_cast<uInt>(std::min<std::size_t>(part.size() - at, UINT_MAX));
      stream.next_in = const_cast<Bytef*>(part.data() + at);
      stream.avail_in = size;
      while (stream.avail_in > 0 && !ended) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        made += scratch.size() - stream.avail_out;
        // Tested after each call, before the status, so at most one scratch buffer is inflated
        // beyond `length`.
        if (made > length) return "its image data inflates to more than its size needs";
        if (status == Z_STREAM_END) {
          ended = true;
        } else if (status == Z_MEM_ERROR) {
          throw std::bad_alloc();
        } else if (status == Z_DATA_ERROR && stream.msg != nullptr &&
                   std::string_view(stream.msg) == "incorrect data check") {
          // zlib gives a wrong Adler-32 the same status as broken data; only its message tells
          // them apart.
          return "its image data fails its checksum";
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
          // A stream that asks for a preset dictionary ends here too.
          return "its image data is damaged";
        }
      }
      at += size - stream.avail_in;
      // Catches leftovers in the part where the stream ended; the test above catches a later part,
      // unless that is empty.
      if (ended && stream.avail_in > 0) return "bytes after the end of its image data";
    }
  }
  // A stream that ends without its checksum has not passed it, whatever it inflated to.
  if (!ended) return "its image data is cut short";
  if (made < length) return "its image data is shorter than its size needs";
  return {};
}

}  // namespace sprite2bmp
