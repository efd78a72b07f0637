/*
 * Turns the facts read from an archive's header and index into aligned text or JSON. Both forms
 * take their notes from ImageNotes() and ArchiveNotes() and share the helpers for offset and
 * encoding, so they agree about each image. JSON keeps the short note codes, while the text spells
 * out the image notes through InWords(). A null list of images means every image; otherwise its
 * numbers index the entries directly and must lie below the image count.
 */
#include "convert/archive_listing.h"

#include <algorithm>

#include "archive/pixel_decoder.h"
#include "io/file_stream.h"

namespace sprite2bmp {
namespace {

constexpr const char kOutsideFrame[] = "outside-frame";
constexpr const char kDataOutsideFile[] = "data-outside-file";
constexpr const char kIndexPastEnd[] = "index-past-end";

// The notes as a person reads them.
std::string InWords(const std::string& note) {
  if (note == kOutsideFrame) return "outside the frame";
  if (note == kDataOutsideFile) return "data outside the file";
  // A note without a wording of its own passes through unchanged, so a new code still shows up in
  // the text.
  return note;
}

// The offset as the index holds it: an unsigned 32-bit number.
std::int64_t RawOffset(const ImageEntry& entry) {
  // The cast to unsigned comes before the widening: a field of -1 is listed as 4294967295, not as
  // a negative number.
  return static_cast<std::uint32_t>(entry.data_offset);
}

const char* Encoding(const ArchiveFacts& listing, std::size_t n) {
  return archive_format::IsStored(listing.index.entries[n], listing.index.DataLength(n))
             ? "stored"
             : "run-length";
}

JsonValue NotesJson(const std::vector<std::string>& notes) {
  JsonValue array = JsonValue::Array();
  for (const std::string& note : notes) array.Append(note);
  return array;
}

}  // namespace

ArchiveFacts ListArchive(FileSystem& fs, const FileName& archive) {
  FileStream stream = OpenInput(fs, archive);
  return ReadArchiveFacts(stream);
}

std::vector<std::string> ImageNotes(const ArchiveFacts& listing, std::size_t n) {
  std::vector<std::string> notes;
  if (listing.index.OutsideFrame(n)) notes.emplace_back(kOutsideFrame);
  if (listing.DataOutsideFile(n)) notes.emplace_back(kDataOutsideFile);
  return notes;
}

std::vector<std::string> ArchiveNotes(const ArchiveFacts& listing) {
  // The result holds at most one note, and ListingText() relies on that: it words any archive note
  // as an index that is too long.
  if (listing.IndexPastEnd()) return {kIndexPastEnd};
  return {};
}

std::string ListingText(const FileName& archive, const ArchiveFacts& listing,
                        const std::vector<std::size_t>* images) {
  const ArchiveIndex& index = listing.index;
  std::string text = NameForReport(archive) + ": " + std::to_string(index.image_count) +
                     (index.image_count == 1 ? " image" : " images") + ", frame " +
                     std::to_string(index.frame_width) + " x " +
                     std::to_string(index.frame_height) + ", " +
                     std::to_string(listing.archive_size) + " bytes\n";
  if (!ArchiveNotes(listing).empty()) {
    text += std::string("note: the index needs ") + std::to_string(index.IndexEnd()) +
            " bytes, more than the file has\n";
  }
  // An archive without images gets no title row, just the header line and a possible note.
  if (index.image_count == 0) return text;

  using Row = std::vector<std::string>;
  std::vector<Row> rows = {
      {"image", "x", "y", "width", "height", "offset", "length", "encoding", "notes"}};
  const std::size_t shown = images != nullptr ? images->size() : index.image_count;
  for (std::size_t i = 0; i < shown; ++i) {
    // i counts rows while n is the image's number: with images {2, 5} the second row has i = 1 and
    // shows image 5.
    const std::size_t n = images != nullptr ? (*images)[i] : i;
    const ImageEntry& entry = index.entries[n];
    std::string notes;
    for (const std::string& note : ImageNotes(listing, n)) {
      notes += (notes.empty() ? "" : "; ") + InWords(note);
    }
    // The cells must follow the order of the titles above, and the first seven must stay the
    // numeric ones, because alignment goes by column position.
    rows.push_back({std::to_string(n), std::to_string(entry.x), std::to_string(entry.y),
                    std::to_string(entry.width), std::to_string(entry.height),
                    std::to_string(RawOffset(entry)), std::to_string(index.DataLength(n)),
                    Encoding(listing, n), notes});
  }
  // Numbers right-aligned, words left-aligned; no blanks after the last column.
  constexpr std::size_t kNumberColumns = 7;
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const Row& row : rows) {
    // The title row takes part too, so a column is at least as wide as its title.
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // In a column six wide, "120" gets three blanks: in front as a number, behind as a word.
      const std::string pad(widths[c] - row[c].size(), ' ');
      if (c > 0) line += "  ";
      line += c < kNumberColumns ? pad + row[c] : row[c] + pad;
    }
    // A row without notes would otherwise end in the padding of the last column. The image number
    // is never blank, so a last non-blank character is always found.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

JsonValue ListingImagesJson(const ArchiveFacts& listing,
                            const std::function<void(std::size_t n, JsonValue& image)>& more,
                            const std::vector<std::size_t>* images) {
  const ArchiveIndex& index = listing.index;
  JsonValue image_list = JsonValue::Array();
  const std::size_t shown = images != nullptr ? images->size() : index.image_count;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::size_t n = images != nullptr ? (*images)[i] : i;
    const ImageEntry& entry = index.entries[n];
    JsonValue image = JsonValue::Object();
    image.Set("image", std::int64_t(n))
        .Set("x", std::int64_t{entry.x})
        .Set("y", std::int64_t{entry.y})
        .Set("width", std::int64_t{entry.width})
        .Set("height", std::int64_t{entry.height})
        .Set("offset", RawOffset(entry))
        .Set("length", std::int64_t{index.DataLength(n)})
        .Set("encoding", Encoding(listing, n))
        .Set("notes", NotesJson(ImageNotes(listing, n)));
    // The callback runs once the standard fields are set, and before the object is moved into the
    // array, so it can still add to it. An empty function is skipped.
    if (more) more(n, image);
    image_list.Append(std::move(image));
  }
  return image_list;
}

JsonValue ListingJson(const FileName& archive, const ArchiveFacts& listing,
                      const std::function<void(std::size_t n, JsonValue& image)>& more,
                      const std::vector<std::size_t>* images) {
  const ArchiveIndex& index = listing.index;
  JsonValue document = JsonValue::Object();
  // JSON takes the name as UTF-8, whereas the text listing uses the form meant for reports.
  document.Set("archive", FileNameToUtf8(archive))
      .Set("file_size", listing.archive_size)
      .Set("image_count", std::int64_t{index.image_count})
      .Set("frame_width", std::int64_t{index.frame_width})
      .Set("frame_height", std::int64_t{index.frame_height})
      .Set("index_end", index.IndexEnd())
      .Set("notes", NotesJson(ArchiveNotes(listing)))
      .Set("images", ListingImagesJson(listing, more, images));
  return document;
}

JsonValue ColorTableJson(const ColorTable& colors) {
  JsonValue entries = JsonValue::Array();
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Seven characters and the terminating null fill the buffer exactly: red 255, green 0, blue
    // 128 gives "#FF0080".
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", unsigned{RedOf(colors[i])},
                  unsigned{GreenOf(colors[i])}, unsigned{BlueOf(colors[i])});
    entries.Append(
        JsonValue::Object().Set("index", static_cast<std::int64_t>(i)).Set("color", hex));
  }
  return entries;
}

}  // namespace sprite2bmp
