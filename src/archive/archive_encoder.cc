#include "archive/archive_encoder.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_box.h"

namespace sprite2bmp {
namespace {

using archive_format::kEndOfRow;
using archive_format::kMaxRun;
using archive_format::SkipControl;

bool Covered(std::uint16_t pixel) { return pixel != IndexedFrame::kTransparent; }

// Scans go four pixels at a time: most of a frame is often uncovered.
constexpr std::uint64_t kFourClear = 0x0100'0100'0100'0100;

std::uint64_t FourPixels(const std::uint16_t* pixels) {
  std::uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}

// The first covered pixel in [begin, end), or end.
const std::uint16_t* FirstCovered(const std::uint16_t* begin, const std::uint16_t* end) {
  while (end - begin >= 4 && FourPixels(begin) == kFourClear) begin += 4;
  while (begin != end && !Covered(*begin)) ++begin;
  return begin;
}

// One past the last covered pixel in [begin, end), or begin.
const std::uint16_t* PastLastCovered(const std::uint16_t* begin, const std::uint16_t* end) {
  while (end - begin >= 4 && FourPixels(end - 4) == kFourClear) end -= 4;
  while (end != begin && !Covered(end[-1])) --end;
  return end;
}

// Whether no pixel in [begin, end) is uncovered. Indices and kTransparent fit in 9 bits, so a
// lane of four that equals kTransparent is one whose difference from it is zero.
bool AllCovered(const std::uint16_t* begin, const std::uint16_t* end) {
  for (; end - begin >= 4; begin += 4) {
    const std::uint64_t difference = FourPixels(begin) ^ kFourClear;
    if (((difference - 0x0001'0001'0001'0001) & ~difference & 0x8000'8000'8000'8000) != 0) {
      return false;
    }
  }
  return std::all_of(begin, end, Covered);
}

// The smallest box around the covered pixels; the empty box at (0, 0) when there are none.
PixelBox CoveredBox(const IndexedFrame& frame) {
  const auto width = static_cast<std::size_t>(frame.width);
  std::size_t left = width;
  std::size_t right = 0;  // one past
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint16_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * width;
    const std::uint16_t* first = FirstCovered(row, row + width);
    if (first == row + width) continue;
    left = std::min(left, static_cast<std::size_t>(first - row));
    right = std::max(right, static_cast<std::size_t>(PastLastCovered(first, row + width) - row));
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {static_cast<int>(left), top, static_cast<int>(right), bottom + 1};
}

std::uint8_t* WriteIndices(const std::uint16_t* pixels, int count, std::uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(pixels[i]);
  return out + count;
}

// Literal items of at most kMaxRun pixels each.
std::uint8_t* WriteLiterals(const std::uint16_t* pixels, int count, std::uint8_t* out) {
  while (count > 0) {
    const int run = std::min(count, kMaxRun);
    *out++ = static_cast<std::uint8_t>(run);
    out = WriteIndices(pixels, run, out);
    pixels += run;
    count -= run;
  }
  return out;
}

// One row: skips over uncovered pixels, each joined with up to kMaxRun pixels that follow it,
// literal items for the rest, and the end of the row. Uncovered pixels at the end are left out:
// the frame is magenta there already. At most 2 bytes per pixel and 1 more.
std::uint8_t* WriteRunLengthRow(const std::uint16_t* row, int width, std::uint8_t* out) {
  int x = 0;
  for (;;) {
    int skip = 0;
    while (x + skip < width && !Covered(row[x + skip])) ++skip;
    if (x + skip == width) break;
    x += skip;
    int literal = 0;
    while (x + literal < width && Covered(row[x + literal])) ++literal;
    for (; skip > kMaxRun; skip -= kMaxRun) {
      *out++ = SkipControl(kMaxRun);
      *out++ = 0;
    }
    int joined = 0;
    if (skip > 0) {
      joined = std::min(literal, kMaxRun);
      *out++ = SkipControl(skip);
      *out++ = static_cast<std::uint8_t>(joined);
      out = WriteIndices(row + x, joined, out);
    }
    out = WriteLiterals(row + x + joined, literal - joined, out);
    x += literal;
  }
  *out++ = kEndOfRow;
  return out;
}

}  // namespace

ImageEntry EncodeImage(const IndexedFrame& frame, std::uint8_t* const out, std::size_t& size) {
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
  auto row_of = [&](std::size_t r) {
    return frame.pixels.data() + (box.top + r) * static_cast<std::size_t>(frame.width) +
           static_cast<std::size_t>(box.left);
  };
  bool full = true;
  for (std::size_t r = 0; r < height && full; ++r) full = AllCovered(row_of(r), row_of(r) + width);
  std::uint8_t* end = out;
  // Run-length rows of a full box take at least width + 2 bytes each, so stored is smaller.
  if (full) {
    for (std::size_t r = 0; r < height; ++r) end = WriteIndices(row_of(r), box.Width(), end);
    size = width * height;
    return entry;
  }
  for (std::size_t r = 0; r < height; ++r) end = WriteRunLengthRow(row_of(r), box.Width(), end);
  // The converter reads one row more than the height; it lands below the box and draws nothing.
  *end++ = kEndOfRow;
  // Data of exactly width x height bytes would be read as stored; one byte more past the last
  // row is never read.
  if (static_cast<std::size_t>(end - out) == width * height) *end++ = kEndOfRow;
  size = static_cast<std::size_t>(end - out);
  return entry;
}

ImageEntry EncodeImage(const IndexedFrame& frame, std::vector<std::uint8_t>& data) {
  const std::size_t start = data.size();
  data.resize(start + MaxImageDataSize(frame.width, frame.height));
  std::size_t size = 0;
  const ImageEntry entry = EncodeImage(frame, data.data() + start, size);
  data.resize(start + size);
  return entry;
}

ArchiveEncoder::ArchiveEncoder(int frame_width, int frame_height, std::uint32_t max_file_size)
    : frame_width_(static_cast<std::uint8_t>(frame_width)),
      frame_height_(static_cast<std::uint8_t>(frame_height)),
      max_file_size_(max_file_size) {}

void ArchiveEncoder::Add(const IndexedFrame& frame) {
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
