// --frames: which images of an archive a run takes, as ranges of image numbers ("0-7,12,20-").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprite2bmp {

class FrameList {
 public:
  /// The largest image number an archive can have.
  static constexpr std::size_t kLargestImage = 65534;

  /// Every image.
  FrameList() = default;

  /// Reads items separated by commas, each a number N, a range N-M (M >= N) or N- (from N to
  /// the last image). Numbers are decimal, at most kLargestImage. Items may overlap and come in
  /// any order: the images are taken once each, in ascending order, since each image is drawn
  /// from what the ones before it left. On a malformed list returns nothing and says why in
  /// `error`.
  static std::optional<FrameList> Parse(std::string_view text, std::string& error);

  /// Whether the list takes every image (no --frames).
  bool All() const { return all_; }

  /// The chosen image numbers below `count`, ascending, each once.
  std::vector<std::size_t> Chosen(std::size_t count) const;

  /// The largest number the list names (for N-, N): an archive of `count` images needs it
  /// below `count`. Empty when the list takes every image.
  std::optional<std::size_t> Largest() const;

  /// Empty when every number named lies below `count`; else what is wrong, for a usage error
  /// about the archive `archive_name` (already quoted).
  std::string PastTheEnd(std::size_t count, const std::string& archive_name) const;

 private:
  struct Range {
    std::size_t first;
    std::size_t last;  // inclusive; kOpen for N-
  };
  static constexpr std::size_t kOpen = static_cast<std::size_t>(-1);

  bool all_ = true;
  std::size_t largest_ = 0;    // the largest number written
  std::vector<Range> ranges_;  // sorted by first, merged where they overlap or touch
};

}  // namespace sprite2bmp
