#include "archive/archive_encoder.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_box.h"

namespace sprite2bmp {
namespace {

using archive_format::kEndOfRow;
using archive_format::kMaxRun;
using archive_format::SkipControl;

// Scans go eight pixels at a time over the coverage bytes (0 or 1): most of a frame is often
// uncovered.
std::uint64_t EightPixels(const std::uint8_t* coverage) {
  std::uint64_t word;
  std::memcpy(&word, coverage, sizeof word);
  return word;
}

// The first covered pixel in [begin, end), or end.
const std::uint8_t* FirstCovered(const std::uint8_t* begin, const std::uint8_t* end) {
  while (end - begin >= 8 && EightPixels(begin) == 0) begin += 8;
  while (begin != end && *begin == 0) ++begin;
  return begin;
}

// One past the last covered pixel in [begin, end), or begin.
const std::uint8_t* PastLastCovered(const std::uint8_t* begin, const std::uint8_t* end) {
  while (end - begin >= 8 && EightPixels(end - 8) == 0) end -= 8;
  while (end != begin && end[-1] == 0) --end;
  return end;
}

// Whether no pixel in [begin, end) is uncovered: no lane of eight holds a zero byte.
bool AllCovered(const std::uint8_t* begin, const std::uint8_t* end) {
  for (; end - begin >= 8; begin += 8) {
    const std::uint64_t word = EightPixels(begin);
    if (((word - 0x0101'0101'0101'0101) & ~word & 0x8080'8080'8080'8080) != 0) return false;
  }
  return std::find(begin, end, std::uint8_t{0}) == end;
}

// The smallest box around the covered pixels; the empty box at (0, 0) when there are none.
PixelBox CoveredBox(const IndexFrame& frame) {
  const auto width = static_cast<std::size_t>(frame.Width());
  std::size_t left = width;
  std::size_t right = 0;  // one past
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* row = frame.CoverageRow(y);
    const std::uint8_t* first = FirstCovered(row, row + width);
    if (first == row + width) continue;
    left = std::min(left, static_cast<std::size_t>(first - row));
    right = std::max(right, static_cast<std::size_t>(PastLastCovered(first, row + width) - row));
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {static_cast<int>(left), top, static_cast<int>(right), bottom + 1};
}

std::uint8_t* WriteIndices(const std::uint8_t* entries, int count, std::uint8_t* out) {
  std::memcpy(out, entries, static_cast<std::size_t>(count));
  return out + count;
}

// Literal items of at most kMaxRun pixels each.
std::uint8_t* WriteLiterals(const std::uint8_t* entries, int count, std::uint8_t* out) {
  while (count > 0) {
    const int run = std::min(count, kMaxRun);
    *out++ = static_cast<std::uint8_t>(run);
    out = WriteIndices(entries, run, out);
    entries += run;
    count -= run;
  }
  return out;
}

// One row: skips over uncovered pixels, each joined with up to kMaxRun pixels that follow it,
// literal items for the rest, and the end of the row. Uncovered pixels at the end are left out:
// the frame is magenta there already. At most 2 bytes per pixel and 1 more.
std::uint8_t* WriteRunLengthRow(const std::uint8_t* entries, const std::uint8_t* coverage,
                                int width, std::uint8_t* out) {
  int x = 0;
  for (;;) {
    int skip = 0;
    while (x + skip < width && coverage[x + skip] == 0) ++skip;
    if (x + skip == width) break;
    x += skip;
    int literal = 0;
    while (x + literal < width && coverage[x + literal] != 0) ++literal;
    for (; skip > kMaxRun; skip -= kMaxRun) {
      *out++ = SkipControl(kMaxRun);
      *out++ = 0;
    }
    int joined = 0;
    if (skip > 0) {
      joined = std::min(literal, kMaxRun);
      *out++ = SkipControl(skip);
      *out++ = static_cast<std::uint8_t>(joined);
      out = WriteIndices(entries + x, joined, out);
    }
    out = WriteLiterals(entries + x + joined, literal - joined, out);
    x += literal;
  }
  *out++ = kEndOfRow;
  return out;
}

}  // namespace

ImageEntry EncodeImage(const IndexFrame& frame, std::uint8_t* const out, std::size_t& size) {
  const PixelBox box = CoveredBox(frame);
  ImageEntry entry;
  entry.x = static_cast<std::uint8_t>(box.left);
  entry.y = static_cast<std::uint8_t>(box.top);
  entry.width = static_cast<std::uint8_t>(box.Width());
  entry.height = static_cast<std::uint8_t>(box.Height());
  size = 0;
  if (box.Empty()) return entry;

  const auto width = static_cast<std::size_t>(box.Width());
  const auto height = static_cast<std::size_t>(box.Height());
  const auto entries_of = [&](int y) { return frame.EntryRow(y) + box.left; };
  const auto coverage_of = [&](int y) { return frame.CoverageRow(y) + box.left; };
  bool full = true;
  for (int y = box.top; y < box.bottom && full; ++y) {
    full = AllCovered(coverage_of(y), coverage_of(y) + width);
  }
  std::uint8_t* end = out;
  // Run-length rows of a full box take at least width + 2 bytes each, so stored is smaller.
  if (full) {
    for (int y = box.top; y < box.bottom; ++y) end = WriteIndices(entries_of(y), box.Width(), end);
    size = width * height;
    return entry;
  }
  for (int y = box.top; y < box.bottom; ++y) {
    end = WriteRunLengthRow(entries_of(y), coverage_of(y), box.Width(), end);
  }
  // The converter reads one row more than the height; it lands below the box and draws nothing.
  *end++ = kEndOfRow;
  // Data of exactly width x height bytes would be read as stored; one byte more past the last
  // row is never read.
  if (static_cast<std::size_t>(end - out) == width * height) *end++ = kEndOfRow;
  size = static_cast<std::size_t>(end - out);
  return entry;
}

ImageEntry EncodeImage(const IndexFrame& frame, std::vector<std::uint8_t>& data) {
  const std::size_t start = data.size();
  data.resize(start + MaxImageDataSize(frame.Width(), frame.Height()));
  std::size_t size = 0;
  const ImageEntry entry = EncodeImage(frame, data.data() + start, size);
  data.resize(start + size);
  return entry;
}

ArchiveEncoder::ArchiveEncoder(int frame_width, int frame_height, std::uint32_t max_file_size)
    : frame_width_(static_cast<std::uint8_t>(frame_width)),
      frame_height_(static_cast<std::uint8_t>(frame_height)),
      max_file_size_(max_file_size) {}

void ArchiveEncoder::Add(const IndexFrame& frame) {
  std::vector<std::uint8_t> data;
  const ImageEntry entry = EncodeImage(frame, data);
  Add(entry, data);
}

void ArchiveEncoder::Add(ImageEntry entry, std::span<const std::uint8_t> data) {
  if (entries_.size() == kMaxImages) {
    throw ArchiveLimitError("an archive holds at most 65,535 images");
  }
  const std::uint64_t file_size =
      static_cast<std::uint64_t>(archive_format::IndexEnd(entries_.size() + 1)) + data_size_ +
      data.size();
  if (file_size > max_file_size_) {
    throw ArchiveLimitError("an archive holds less than " + std::to_string(max_file_size_ + 1ull) +
                            " bytes");
  }
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < data.size()) {
    const std::size_t capacity = std::max(data.size(), kBlockSize);
    // Left uninitialised, as the data overwrites it (the page's library lacks
    // make_unique_for_overwrite).
    blocks_.push_back({std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]), capacity, 0});
  }
  Block& block = blocks_.back();
  if (!data.empty()) std::memcpy(block.bytes.get() + block.size, data.data(), data.size());
  block.size += data.size();
  entry.data_offset = static_cast<std::int32_t>(data_size_);
  entries_.push_back(entry);
  data_size_ += data.size();
  held_size_ += data.size();
}

void ArchiveEncoder::ReleaseData() {
  // The first block is kept for the data that follows.
  if (blocks_.size() > 1) blocks_.resize(1);
  if (!blocks_.empty()) blocks_.front().size = 0;
  held_size_ = 0;
}

std::vector<std::span<const std::uint8_t>> ArchiveEncoder::Data() const {
  std::vector<std::span<const std::uint8_t>> pieces;
  for (const Block& block : blocks_) pieces.emplace_back(block.bytes.get(), block.size);
  return pieces;
}

std::vector<std::uint8_t> ArchiveEncoder::HeaderAndIndex() const {
  std::vector<std::uint8_t> out(
      static_cast<std::size_t>(archive_format::IndexEnd(entries_.size())));
  PutBigEndian16(out.data() + archive_format::kCountAt,
                 static_cast<std::uint16_t>(entries_.size()));
  out[archive_format::kFrameWidthAt] = frame_width_;
  out[archive_format::kFrameHeightAt] = frame_height_;
  const auto data_start = static_cast<std::uint32_t>(out.size());
  std::uint8_t* at = out.data() + archive_format::kHeaderSize;
  for (const ImageEntry& entry : entries_) {
    archive_format::PackEntry(entry, data_start + static_cast<std::uint32_t>(entry.data_offset),
                              at);
    at += archive_format::kEntrySize;
  }
  return out;
}

}  // namespace sprite2bmp
