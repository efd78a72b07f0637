// What an archive holds, read from its header and index alone: rows of text for a person, one
// JSON document for programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "engine/json_value.h"
#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// Opens `archive`, and nothing else, and reads its index. Throws IoError.
ArchiveFacts ListArchive(FileSystem& fs, const FileName& archive);

/// Where image `n` is off: "outside-frame", "data-outside-file", in that order.
std::vector<std::string> ImageNotes(const ArchiveFacts& listing, std::size_t n);

/// Where the archive as a whole is off: "index-past-end" when the file ends inside the index.
std::vector<std::string> ArchiveNotes(const ArchiveFacts& listing);

/// A header line (name, image count, frame size, file size), a line for each archive note, then
/// a title row and one row per image, in aligned columns; only the rows of `images` (ascending
/// image numbers) when given.
std::string ListingText(const FileName& archive, const ArchiveFacts& listing,
                        const std::vector<std::size_t>* images = nullptr);

/// The JSON document of one archive (its fields are described in docs/formats.md). `more`, when
/// given, adds fields to the object of image n; `images`, when given, are the only ones listed.
JsonValue ListingJson(const FileName& archive, const ArchiveFacts& listing,
                      const std::function<void(std::size_t n, JsonValue& image)>& more = {},
                      const std::vector<std::size_t>* images = nullptr);

/// The colour table as an array of {"index": i, "color": "#RRGGBB"} in index order.
JsonValue ColorTableJson(const ColorTable& colors);

/// The "images" array of ListingJson(), alone: the page fetches it a range at a time.
JsonValue ListingImagesJson(const ArchiveFacts& listing,
                            const std::function<void(std::size_t n, JsonValue& image)>& more = {},
                            const std::vector<std::size_t>* images = nullptr);

}  // namespace sprite2bmp
