/*
 * Turns the text of a list of image numbers into sorted, merged ranges, and those ranges into the
 * image numbers below a given count. Parsing stops at the first bad item and returns nothing but
 * the reason. A list that parsed can be checked with PastTheEnd() against an archive's image
 * count, since Chosen() silently drops numbers at or above the count.
 */
#include "cli/frame_list.h"

#include <algorithm>

namespace sprite2bmp {
namespace {

constexpr const char kExample[] = " (for example 0-7,12,20-)";

// The decimal number `text`, at most FrameList::kLargestImage; empty when it is no such number.
std::optional<std::size_t> ImageNumber(std::string_view text) {
  // Five digits hold every number up to kLargestImage and keep the sum below from overflowing.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value > FrameList::kLargestImage) return std::nullopt;
  return value;
}

// Tells a number that is too large from text that is no number, so that Parse() can word the two
// errors differently.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  return quoted += '"';
}

}  // namespace

std::optional<FrameList> FrameList::Parse(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = std::string("the list of images is empty") + kExample;
    return std::nullopt;
  }
  FrameList list;
  // A default list takes every image and would ignore the ranges.
  list.all_ = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Also catches a leading, doubled or trailing comma: after "3," the next item starts at the
    // end of the text and is empty.
    if (item.empty()) {
      error = "an empty item in " + Quoted(text) + kExample;
      return std::nullopt;
    }
    const std::size_t dash = item.find('-');
    const std::string_view first_text = item.substr(0, dash);
    const std::string_view last_text =
        dash == std::string_view::npos ? first_text : item.substr(dash + 1);
    // "20-" is open; "-5" is not, and fails because its first number is empty. "1-2-3" splits at
    // the first dash and fails on "2-3".
    const bool open = dash != std::string_view::npos && last_text.empty();
    const std::optional<std::size_t> first = ImageNumber(first_text);
    const std::optional<std::size_t> last =
        open ? std::optional<std::size_t>(kOpen) : ImageNumber(last_text);
    if (!first || !last) {
      const std::string_view bad = !first ? first_text : last_text;
      if (AllDigits(bad)) {
        error = Quoted(bad) + " is past the largest image number an archive can have, " +
                std::to_string(kLargestImage);
      } else {
        error = Quoted(item) + " is no image number or range" + kExample;
      }
      return std::nullopt;
    }
    if (*last < *first) {
      error = Quoted(item) + " runs backwards (write " + std::string(last_text) + "-" +
              std::string(first_text) + ")";
      return std::nullopt;
    }
    list.ranges_.push_back({*first, *last});
    // An open range counts with its start, so "0-7,12,20-" gives 20 rather than kOpen.
    list.largest_ = std::max(list.largest_, open ? *first : *last);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::sort(list.ranges_.begin(), list.ranges_.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range& range : list.ranges_) {
    // The test for kOpen comes first because kOpen + 1 would wrap to 0. The + 1 joins ranges that
    // only touch: 0-7 and 8-9 become 0-9.
    if (!merged.empty() && (merged.back().last == kOpen || range.first <= merged.back().last + 1)) {
      // The maximum keeps the longer end when a range lies inside the one before: 0-9 and 2-3 stay
      // 0-9.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  list.ranges_ = std::move(merged);
  return list;
}

std::vector<std::size_t> FrameList::Chosen(std::size_t count) const {
  std::vector<std::size_t> chosen;
  if (all_) {
    chosen.resize(count);
    for (std::size_t n = 0; n < count; ++n) chosen[n] = n;
    return chosen;
  }
  for (const Range& range : ranges_) {
    // The count ends an open range: with 22 images, "12,20-" gives 12, 20 and 21.
    for (std::size_t n = range.first; n < count && n <= range.last; ++n) chosen.push_back(n);
  }
  return chosen;
}

std::optional<std::size_t> FrameList::Largest() const {
  if (all_) return std::nullopt;
  return largest_;
}

std::string FrameList::PastTheEnd(std::size_t count, const std::string& archive_name) const {
  const std::optional<std::size_t> largest = Largest();
  if (!largest || *largest < count) return {};
  // No images is a case of its own, as count - 1 would wrap around.
  const std::string images =
      count == 0   ? "no images"
      : count == 1 ? "1 image (0)"
                   : std::to_string(count) + " images (0-" + std::to_string(count - 1) + ")";
  return "image " + std::to_string(*largest) + " is past the last image of " + archive_name +
         ", which has " + images;
}

}  // namespace sprite2bmp
