/*
 * Packs dropped files into a new archive and compares it with the open one. Pack gives Repack a
 * source that draws the archive's frames on demand, keeps the bytes that come back and reports on
 * them as JSON. ChangedFrames and Diff each read those bytes anew and rely on EntriesChanged,
 * which draws one image from both archives and marks the differences in diff_.
 */
#include "page_packing.h"

#include <utility>

#include "archive/pixel_decoder.h"
#include "engine/output_name.h"
#include "io/file_stream.h"

namespace sprite2bmp {

PagePacking::PagePacking(PageArchive& archive, std::uint8_t uncovered) : archive_(archive) {
  // Both pictures need the same uncovered index, or pixels that no image covers would count as
  // changed.
  entries_.SetUncoveredIndex(uncovered);
  packed_entries_.SetUncoveredIndex(uncovered);
}

std::string PagePacking::Pack(const std::vector<DroppedFile>& dropped,
                              const RepackOptions& options) {
  const std::array<Bytes, 2>& palettes = archive_.PaletteBytes();
  const std::size_t images = archive_.Index().image_count;
  RepackSource source{archive_.Names(),
                      palettes[0],
                      palettes[1],
                      archive_.ArchiveBytes(),
                      images,
                      [this](std::size_t n) {
                        // Every call draws into the same frame_, so a file has to be copied or
                        // decoded before the next is asked for, as repack.cc does.
                        archive_.Draw(n, frame_);
                        return frame_.BmpFile();
                      }};
  RepackResult result = Repack(source, dropped, options);
  JsonValue messages = JsonValue::Array();
  for (const std::string& message : result.messages) messages.Append(message);
  // Taken over after a refusal too: the result is then empty, so the archive of an earlier run
  // does not linger.
  packed_ = std::move(result.archive);
  // A set, so that a frame dropped as both .png and .bmp is compared once, and the numbers come
  // out ascending.
  std::set<std::size_t> given;
  const FileName& name = archive_.Names().archive;
  const OutputNames png_names(name, {}, ".png");
  const OutputNames bmp_names(name, {}, ".bmp");
  for (const DroppedFile& file : dropped) {
    for (const OutputNames* names : {&png_names, &bmp_names}) {
      if (const auto n = names->NumberOf(file.name); n && *n < images) given.insert(*n);
    }
  }
  return JsonValue::Object()
      .Set("status", std::int64_t{result.status})
      .Set("messages", std::move(messages))
      .Set("changes", std::move(result.changes))
      .Set("changed_frames", ChangedFrames(given))
      .Set("size", static_cast<std::int64_t>(packed_.size()))
      .Text();
}

bool PagePacking::SameFrames(const ArchiveIndex& packed) const {
  return packed.frame_width == archive_.Index().frame_width &&
         packed.frame_height == archive_.Index().frame_height;
}

JsonValue PagePacking::ChangedFrames(const std::set<std::size_t>& frames) {
  JsonValue changed = JsonValue::Array();
  if (packed_.empty()) return changed;
  FileStream packed = InMemory(packed_);
  const ArchiveFacts facts = ReadArchiveFacts(packed);
  // EntriesChanged walks both pictures by one width and height, so archives of different frame
  // sizes must not reach it.
  if (!SameFrames(facts.index)) return changed;
  ImageDrawer drawer(facts.index, packed, archive_.Colors());
  for (const std::size_t n : frames) {
    // The numbers ascend, so the first one past the packed archive's end rules out the rest.
    if (n >= facts.index.image_count) break;
    const std::int64_t pixels = EntriesChanged(drawer, n);
    if (pixels > 0) {
      changed.Append(
          JsonValue::Object().Set("frame", static_cast<std::int64_t>(n)).Set("pixels", pixels));
    }
  }
  return changed;
}

const std::uint8_t* PagePacking::Diff(std::size_t n) {
  if (packed_.empty() || n >= archive_.Index().image_count) return nullptr;
  FileStream packed = InMemory(packed_);
  const ArchiveFacts facts = ReadArchiveFacts(packed);
  if (n >= facts.index.image_count || !SameFrames(facts.index)) return nullptr;
  ImageDrawer drawer(facts.index, packed, archive_.Colors());
  EntriesChanged(drawer, n);
  // The pointer leads into diff_, which a later Pack can refill through ChangedFrames.
  return diff_.data();
}

std::int64_t PagePacking::EntriesChanged(ImageDrawer& packed, std::size_t n) {
  packed.Draw(n, packed_entries_);
  archive_.Draw(n, entries_);
  diff_.assign(archive_.FrameArea(), 0);
  // Marks follow row by row without gaps: in a picture 40 entries wide, x = 3, y = 2 is byte 2 x
  // 40 + 3 = 83.
  std::uint8_t* out = diff_.data();
  std::int64_t changed = 0;
  for (int y = 0; y < entries_.Height(); ++y) {
    for (int x = 0; x < entries_.Width(); ++x) {
      *out = entries_.Entry(x, y) != packed_entries_.Entry(x, y);
      changed += *out++;
    }
  }
  return changed;
}

}  // namespace sprite2bmp
