// The page's PNG checks (image/zlib_checks.h): the CRC from the page's zlib (zlib/zlib.h), the
// image data inflated by the inflater the module is handed, pako's, which checks the Adler-32.
#include <emscripten/emscripten.h>

#include <vector>

#include "image/zlib_checks.h"
#include "zlib.h"

namespace {

// clang-format off
// Inflates the `count` parts at `parts` (pointer and size each) and returns 0 when the stream is
// whole, ends with its last part and comes to `length` bytes; otherwise 1 cut short, 2 too long,
// 3 bytes after its end, 4 a checksum that fails, 5 other damage, 6 too short.
EM_JS(int, s2b_inflate_check, (const std::uint32_t* parts, int count, double length), {
  const TooLong = {};
  const inflater = new Module.inflater.Inflate({ chunkSize: 65536 });
  let made = 0;
  inflater.onData = (chunk) => {
    made += chunk.length;
    if (made > length) throw TooLong;
  };
  try {
    for (let i = 0; i < count; ++i) {
      const at = HEAPU32[(parts >> 2) + 2 * i];
      const size = HEAPU32[(parts >> 2) + 2 * i + 1];
      if (size === 0) continue;
      if (inflater.ended) return inflater.err ? (inflater.msg === 'incorrect data check' ? 4 : 5) : 3;
      inflater.push(HEAPU8.subarray(at, at + size), false);
      if (inflater.ended && !inflater.err && inflater.strm.avail_in > 0) return 3;
    }
  } catch (error) {
    if (error === TooLong) return 2;
    throw error;
  }
  if (inflater.err) return inflater.msg === 'incorrect data check' ? 4 : 5;
  if (!inflater.ended) return 1;
  return made < length ? 6 : 0;
});
// clang-format on

}  // namespace

namespace sprite2bmp {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string CheckZlibStream(std::span<const std::span<const std::uint8_t>> parts,
                            std::uint64_t length) {
  std::vector<std::uint32_t> table;
  for (const auto part : parts) {
    table.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(part.data())));
    table.push_back(static_cast<std::uint32_t>(part.size()));
  }
  switch (s2b_inflate_check(table.data(), static_cast<int>(parts.size()),
                            static_cast<double>(length))) {
    case 0:
      return {};
    case 1:
      return "its image data is cut short";
    case 2:
      return "its image data inflates to more than its size needs";
    case 3:
      return "bytes after the end of its image data";
    case 4:
      return "its image data fails its checksum";
    case 6:
      return "its image data is shorter than its size needs";
    default:
      return "its image data is damaged";
  }
}

}  // namespace sprite2bmp
