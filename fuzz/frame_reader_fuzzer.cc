// Fuzz target: any bytes as a frame file, BMP or PNG, and the reading checked, not only survived:
// a refusal has a reason; a frame has the pixels its size takes, an indexed one entries within
// its palette whose colours its covered pixels show; a threshold of 1 covers what reading
// without one covers and counts nothing, a threshold of 0 keeps every covered pixel, and reading
// as a picture gives the same frame; whatever the row reader reads (the sheet's path), reading
// the picture whole reads to the same pixels. Built with libFuzzer for fuzzing and with
// replay_main.cc to replay saved inputs.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "image/frame_reader.h"
#include "support/gathered_rows.h"

namespace sprite2bmp::fuzz {
namespace {

constexpr const char kFuzzTarget[] = "frame_reader_fuzzer";

// A larger picture than a frame, small enough for a quick run.
constexpr std::uint64_t kMaxPicturePixels = 1 << 18;

void CheckFrame(const FramePixels& frame, HalfTransparentPixels half, std::size_t file_size,
                int max_side) {
  CHECK(
      frame.width >= 0 && frame.height >= 0 && frame.width <= max_side && frame.height <= max_side,
      "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height));
  CHECK((frame.width == 0) == (file_size == 0), "only an empty file has no pixels");
  const std::size_t count =
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  CHECK(frame.pixels.size() == count, "pixels for another size");
  CHECK(half.count <= count, "more half-transparent pixels than pixels");
  CHECK(half.count == 0 || (half.x < frame.width && half.y < frame.height),
        "the first half-transparent pixel lies outside");
  if (frame.palette.empty()) {
    CHECK(frame.entries.empty(), "entries without a palette");
    return;
  }
  CHECK(frame.palette.size() <= 256, "a palette of more than 256 colours");
  CHECK(frame.entries.size() == count, "entries for another size");
  for (std::size_t i = 0; i < count; ++i) {
    CHECK(frame.entries[i] < frame.palette.size(),
          "pixel " + std::to_string(i) + ": an entry past the palette");
    CHECK(frame.pixels[i] == kBackground || frame.pixels[i] == frame.palette[frame.entries[i]],
          "pixel " + std::to_string(i) + " is not the colour of its entry");
  }
}

bool Same(const FramePixels& a, const FramePixels& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
         a.palette == b.palette && a.entries == b.entries;
}

// Reads as a picture of up to kMaxPicturePixels; false where it is refused.
bool ReadAsPicture(std::span<const std::uint8_t> file, FramePixels& picture,
                   HalfTransparentPixels& half) {
  try {
    half = ReadPicture(file, picture, kNoAlphaThreshold, kMaxPicturePixels);
    return true;
  } catch (const FrameFormatError& error) {
    CHECK(*error.what() != '\0', "a picture refused without a reason");
    return false;
  }
}

// Where the row reader reads the file, the whole reader reads it to the same picture.
void CheckRows(std::span<const std::uint8_t> file) {
  test_support::GatheredRows rows;
  HalfTransparentPixels by_rows;
  const bool read =
      test_support::ReadByRows(file, kNoAlphaThreshold, kMaxPicturePixels, rows, by_rows);
  CHECK(rows.in_order, "rows out of order, or of another width");
  if (!read) return;
  FramePixels whole;
  HalfTransparentPixels half;
  CHECK(ReadAsPicture(file, whole, half), "read by rows, refused whole");
  CHECK(rows.rows == whole.height && Same(rows.picture, whole), "by rows, another picture");
  CHECK(by_rows.count == half.count && by_rows.x == half.x && by_rows.y == half.y,
        "by rows, other half-transparent pixels");
}

}  // namespace
}  // namespace sprite2bmp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sprite2bmp;
  using namespace sprite2bmp::fuzz;
  const std::span<const std::uint8_t> file(data, size);
  // A frame that held another picture before, as the packer reuses them.
  FramePixels frame{2, 1, {1, 2}, {3}, {0, 0}};
  HalfTransparentPixels half;
  FramePixels picture;
  HalfTransparentPixels picture_half;
  CheckRows(file);
  try {
    half = ReadFrame(file, frame);
  } catch (const FrameFormatError& error) {
    CHECK(*error.what() != '\0', "a frame refused without a reason");
    // Larger sides than a frame's may still make a picture.
    if (ReadAsPicture(file, picture, picture_half)) {
      CheckFrame(picture, picture_half, size, 0xFFFF);
    }
    return 0;
  }
  CheckFrame(frame, half, size, kMaxFrameSide);
  CHECK(ReadAsPicture(file, picture, picture_half), "a frame refused as a picture");
  CHECK(Same(picture, frame) && picture_half.count == half.count,
        "read as a picture, another frame");

  FramePixels threshold;
  CHECK(ReadFrame(file, threshold, 1).count == 0, "half-transparent pixels under a threshold");
  CHECK(Same(threshold, frame), "a threshold of 1 covers other pixels than none");
  CHECK(ReadFrame(file, threshold, 0).count == 0, "half-transparent pixels under a threshold");
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    CHECK(frame.pixels[i] == kBackground || threshold.pixels[i] == frame.pixels[i],
          "pixel " + std::to_string(i) + " changed under a threshold of 0");
  }
  return 0;
}
