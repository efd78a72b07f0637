#include "archive/archive_encoder.h"

#include <algorithm>

namespace sprite2bmp {
namespace {

// The most pixels one run-length item skips or carries.
constexpr int kMaxRun = 127;
constexpr std::uint8_t kEndOfRow = 0x00;
constexpr std::uint8_t kSkip = 0x80;

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

bool Covered(std::uint16_t pixel) { return pixel != IndexedFrame::kTransparent; }

// The smallest box around the covered pixels; 0 x 0 at (0, 0) when there are none.
Box CoveredBox(const IndexedFrame& frame) {
  int left = frame.width;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint16_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
    const std::uint16_t* first = std::find_if(row, row + frame.width, Covered);
    if (first == row + frame.width) continue;
    const int last = frame.width - 1 -
                     static_cast<int>(std::find_if(std::make_reverse_iterator(row + frame.width),
                                                   std::make_reverse_iterator(row), Covered) -
                                      std::make_reverse_iterator(row + frame.width));
    left = std::min(left, static_cast<int>(first - row));
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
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
      *out++ = static_cast<std::uint8_t>(kSkip | (kMaxRun - 1));
      *out++ = 0;
    }
    int joined = 0;
    if (skip > 0) {
      joined = std::min(literal, kMaxRun);
      *out++ = static_cast<std::uint8_t>(kSkip | (skip - 1));
      *out++ = static_cast<std::uint8_t>(joined);
      out = WriteIndices(row + x, joined, out);
    }
    out = WriteLiterals(row + x + joined, literal - joined, out);
    x += literal;
  }
  *out++ = kEndOfRow;
  return out;
}

void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

ImageEntry EncodeImage(const IndexedFrame& frame, std::vector<std::uint8_t>& data) {
  const Box box = CoveredBox(frame);
  ImageEntry entry;
  entry.x = static_cast<std::uint8_t>(box.left);
  entry.y = static_cast<std::uint8_t>(box.top);
  entry.width = static_cast<std::uint8_t>(box.width);
  entry.height = static_cast<std::uint8_t>(box.height);
  if (box.width == 0) return entry;

  const std::size_t start = data.size();
  const auto width = static_cast<std::size_t>(box.width);
  const auto height = static_cast<std::size_t>(box.height);
  auto row_of = [&](std::size_t r) {
    return frame.pixels.data() + (box.top + r) * static_cast<std::size_t>(frame.width) +
           static_cast<std::size_t>(box.left);
  };
  bool full = true;
  for (std::size_t r = 0; r < height && full; ++r) {
    full = std::all_of(row_of(r), row_of(r) + width, Covered);
  }
  // Run-length rows of a full box take at least width + 2 bytes each, so stored is smaller.
  if (full) {
    data.resize(start + width * height);
    std::uint8_t* out = data.data() + start;
    for (std::size_t r = 0; r < height; ++r) out = WriteIndices(row_of(r), box.width, out);
    return entry;
  }
  // Rows, the extra row and a byte to spare.
  data.resize(start + height * (2 * width + 1) + 2);
  std::uint8_t* out = data.data() + start;
  for (std::size_t r = 0; r < height; ++r) out = WriteRunLengthRow(row_of(r), box.width, out);
  // The converter reads one row more than the height; it lands below the box and draws nothing.
  *out++ = kEndOfRow;
  // Data of exactly width x height bytes would be read as stored; one byte more past the last
  // row is never read.
  if (static_cast<std::size_t>(out - (data.data() + start)) == width * height) *out++ = kEndOfRow;
  data.resize(static_cast<std::size_t>(out - data.data()));
  return entry;
}

ArchiveEncoder::ArchiveEncoder(int frame_width, int frame_height, std::uint32_t max_file_size)
    : frame_width_(static_cast<std::uint8_t>(frame_width)),
      frame_height_(static_cast<std::uint8_t>(frame_height)),
      max_file_size_(max_file_size) {}

void ArchiveEncoder::Add(const IndexedFrame& frame) {
  if (entries_.size() == kMaxImages) {
    throw ArchiveLimitError("an archive holds at most 65,535 images");
  }
  const std::size_t before = data_.size();
  ImageEntry entry = EncodeImage(frame, data_);
  const std::uint64_t file_size =
      kHeaderSize + kEntrySize * (entries_.size() + 1) + std::uint64_t{data_.size()};
  if (file_size > max_file_size_) {
    data_.resize(before);
    throw ArchiveLimitError("an archive holds less than " + std::to_string(max_file_size_ + 1ull) +
                            " bytes");
  }
  entry.data_offset = static_cast<std::int32_t>(before);
  entries_.push_back(entry);
}

std::vector<std::uint8_t> ArchiveEncoder::HeaderAndIndex() const {
  std::vector<std::uint8_t> out(kHeaderSize + kEntrySize * entries_.size());
  out[0] = static_cast<std::uint8_t>(entries_.size() >> 8);
  out[1] = static_cast<std::uint8_t>(entries_.size());
  out[2] = frame_width_;
  out[3] = frame_height_;
  const auto data_start = static_cast<std::uint32_t>(out.size());
  std::uint8_t* at = out.data() + kHeaderSize;
  for (const ImageEntry& entry : entries_) {
    at[0] = entry.x;
    at[1] = entry.y;
    at[2] = entry.width;
    at[3] = entry.height;
    PutBigEndian32(at + 4, data_start + static_cast<std::uint32_t>(entry.data_offset));
    at += kEntrySize;
  }
  return out;
}

}  // namespace sprite2bmp
