// Why a file cannot be an image archive, in the words of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_index.h"
#include "io/file_name.h"
#include "io/number_text.h"

namespace sprite2bmp {

/// Why a file of `size` bytes whose first bytes read as `index` is no image archive: "31 bytes;
/// its header announces 26,729 images"; empty when its header and index lie inside it and the
/// data of its first `images` images too.
inline std::string WhyNotAnArchive(const ArchiveIndex& index, std::int64_t size,
                                   std::size_t images) {
  const std::string bytes = GroupedNumber(static_cast<std::uint64_t>(size)) + " bytes";
  if (size < 4) return bytes + ", too short for an archive's header";
  if (index.IndexEnd() > size) {
    return bytes + "; its header announces " + GroupedNumber(index.image_count) + " images";
  }
  for (std::size_t n = 0; n < index.image_count && n < images; ++n) {
    if (index.DataOutsideFile(n, size)) {
      return bytes + "; the data of image " + std::to_string(n) + " lies outside it";
    }
  }
  return {};
}

/// "'notes.txt' is not an image archive (31 bytes; ...)": WhyNotAnArchive() in the words of a
/// refusal; empty when it can be an archive.
inline std::string NotAnArchive(const FileName& name, const ArchiveIndex& index, std::int64_t size,
                                std::size_t images) {
  const std::string why = WhyNotAnArchive(index, size, images);
  return why.empty() ? why : QuotedName(name) + " is not an image archive (" + why + ")";
}

}  // namespace sprite2bmp
