// The checks a PNG file's own checksums allow: zlib's on Linux and Windows, the page's inflater
// in the browser (web/core/zlib_checks_page.cc).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sprite2bmp {

/// The CRC-32 of `bytes`, as a PNG chunk carries it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

/// Inflates the zlib stream that `parts` hold one after another, keeping nothing of what comes
/// out, and returns what is wrong with it, or "" when it is whole (its Adler-32 matches), ends
/// with its last part and inflates to exactly `length` bytes. It stops as soon as it passes
/// `length`, so that no stream costs more than what its picture needs.
std::string CheckZlibStream(std::span<const std::span<const std::uint8_t>> parts,
                            std::uint64_t length);

}  // namespace sprite2bmp
