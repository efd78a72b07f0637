#include "sheet/sheet_reader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "image/frame_reader.h"
#include "sheet/sheet_keys.h"

namespace sprite2bmp {
namespace {

using Json = nlohmann::json;

// What a description may hold: the entries of as many images as an archive has, each of the
// few dozen values that sprite2bmp writes, and the nesting of its form.
constexpr std::size_t kMaxSheetEntries = 65'535;
constexpr std::size_t kMaxSheetValues = kMaxSheetEntries * 32 + 4096;
constexpr int kMaxSheetDepth = 16;

// Throws SheetError for a description past the limits above, as the parser reads it.
class SheetLimits final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) in_frames_ = name == sheet_keys::kFrames;
    if (depth_ == 2 && in_frames_ && ++entries_ > kMaxSheetEntries) {
      throw SheetError("more than 65,535 frames listed; an archive holds at most 65,535 images");
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool Value() {
    if (++values_ > kMaxSheetValues) {
      throw SheetError("more than " + std::to_string(kMaxSheetValues) +
                       " values, far more than 65,535 frames need");
    }
    return true;
  }
  bool Open() {
    if (++depth_ > kMaxSheetDepth) {
      throw SheetError("nested deeper than " + std::to_string(kMaxSheetDepth) +
                       " levels; a sheet's description has four");
    }
    return Value();
  }
  bool Close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool in_frames_ = false;
  std::size_t entries_ = 0;
  std::size_t values_ = 0;
};

// The number of "STEM_N.png": the digits between the last "_" and the extension.
bool NumberOf(const std::string& name, std::size_t& number) {
  const std::size_t dot = name.rfind('.');
  const std::size_t end = dot == std::string::npos ? name.size() : dot;
  const std::size_t underscore = name.rfind('_', end);
  if (underscore == std::string::npos || underscore + 1 == end || end - underscore > 10) {
    return false;
  }
  number = 0;
  for (std::size_t i = underscore + 1; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + static_cast<std::size_t>(name[i] - '0');
  }
  return true;
}

int WholeNumber(const Json& object, const char* key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer() || *found < 0 ||
      *found > std::numeric_limits<std::uint16_t>::max()) {
    throw SheetError(where + ": \"" + key + "\" is missing or not a whole number from 0 to 65535");
  }
  return found->get<int>();
}

const Json& Member(const Json& object, const char* key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_object()) {
    throw SheetError(where + ": no \"" + key + "\" object");
  }
  return *found;
}

PixelBox BoxOf(const Json& entry, const char* key, const std::string& where) {
  const Json& box = Member(entry, key, where);
  const std::string inside = where + " " + key;
  const int x = WholeNumber(box, sheet_keys::kX, inside);
  const int y = WholeNumber(box, sheet_keys::kY, inside);
  return {x, y, x + WholeNumber(box, sheet_keys::kW, inside),
          y + WholeNumber(box, sheet_keys::kH, inside)};
}

std::string BoxText(const PixelBox& box) {
  return std::to_string(box.Width()) + " x " + std::to_string(box.Height()) + " at (" +
         std::to_string(box.left) + ", " + std::to_string(box.top) + ")";
}

// One entry of "frames", read on its own: its frame, or what is wrong with it, found before
// (early) or after (late) the comparison of its size with the entries before it.
struct SheetEntry {
  SheetFrame frame;
  int width = 0;  // sourceSize
  int height = 0;
  std::string early_fault;
  std::string late_fault;
};

SheetEntry ReadEntry(const std::string& name, const Json& entry) {
  SheetEntry read;
  const std::string where = "frame \"" + name + "\"";
  SheetFrame& frame = read.frame;
  frame.name = name;
  try {
    if (!NumberOf(name, frame.number)) {
      throw SheetError(where + ": no image number in its name (STEM_N.png)");
    }
    if (!entry.is_object()) throw SheetError(where + ": not an object");
    if (const auto rotated = entry.find(sheet_keys::kRotated);
        rotated != entry.end() && *rotated != false) {
      throw SheetError(where + ": rotated; only sheets without rotated frames pack");
    }
    frame.cut = BoxOf(entry, sheet_keys::kFrame, where);
    frame.place = BoxOf(entry, sheet_keys::kSpriteSourceSize, where);
    const Json& size = Member(entry, sheet_keys::kSourceSize, where);
    const std::string inside = where + " " + sheet_keys::kSourceSize;
    read.width = WholeNumber(size, sheet_keys::kW, inside);
    read.height = WholeNumber(size, sheet_keys::kH, inside);
    if (read.width > kMaxFrameSide || read.height > kMaxFrameSide) {
      throw SheetError(where + ": frames of " + std::to_string(read.width) + " x " +
                       std::to_string(read.height) + " pixels; an archive's frames have at most " +
                       std::to_string(kMaxFrameSide) + " on each side");
    }
  } catch (const SheetError& error) {
    read.early_fault = error.what();
    return read;
  }
  if (frame.cut.Width() != frame.place.Width() || frame.cut.Height() != frame.place.Height()) {
    read.late_fault = where + ": its frame is " + BoxText(frame.cut) +
                      ", but its spriteSourceSize " + BoxText(frame.place) +
                      "; the two sizes must be one";
  } else if (!frame.place.Empty() &&
             (frame.place.right > read.width || frame.place.bottom > read.height)) {
    read.late_fault =
        where + ": spriteSourceSize " + BoxText(frame.place) + " lies outside its sourceSize";
  }
  return read;
}

// Builds the description's tree of values, but for the entries of the top level's "frames"
// object: each is built alone, read (ReadEntry()) and dropped, the object left empty. A name
// given twice keeps its last value, as in the tree.
class SheetEntries final : public nlohmann::json_sax<Json> {
 public:
  explicit SheetEntries(Json& json) : whole_(json) {}

  bool null() override {
    return Route([](auto& to) { return to.null(); });
  }
  bool boolean(bool value) override {
    return Route([&](auto& to) { return to.boolean(value); });
  }
  bool number_integer(number_integer_t value) override {
    return Route([&](auto& to) { return to.number_integer(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Route([&](auto& to) { return to.number_unsigned(value); });
  }
  bool number_float(number_float_t value, const string_t& text) override {
    return Route([&](auto& to) { return to.number_float(value, text); });
  }
  bool string(string_t& value) override {
    return Route([&](auto& to) { return to.string(value); });
  }
  bool binary(binary_t& value) override {
    return Route([&](auto& to) { return to.binary(value); });
  }
  bool start_object(std::size_t count) override {
    const bool frames = next_is_frames_;
    const bool ok = Route([&](auto& to) { return to.start_object(count); }, +1);
    if (frames && !entry_) {
      frames_depth_ = depth_;
      entries_.clear();
    }
    return ok;
  }
  bool end_object() override {
    if (!entry_ && depth_ == frames_depth_) frames_depth_ = 0;
    return Route([](auto& to) { return to.end_object(); }, -1);
  }
  bool start_array(std::size_t count) override {
    return Route([&](auto& to) { return to.start_array(count); }, +1);
  }
  bool end_array() override {
    return Route([](auto& to) { return to.end_array(); }, -1);
  }
  bool key(string_t& name) override {
    if (entry_) return entry_->key(name);
    if (frames_depth_ != 0 && depth_ == frames_depth_) {
      name_ = name;
      entry_json_ = Json();
      entry_.emplace(entry_json_);
      entry_depth_ = depth_;
      return true;
    }
    next_is_frames_ = depth_ == 1 && name == sheet_keys::kFrames;
    return whole_.key(name);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  /// The entries read, by name.
  std::map<std::string, SheetEntry>& Read() { return entries_; }

 private:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

  // Hands an event to the entry being built, or to the tree; `change` opens or closes a level.
  template <typename Event>
  bool Route(Event event, int change = 0) {
    depth_ += change;
    if (!entry_) {
      if (change >= 0) next_is_frames_ = false;
      return event(whole_);
    }
    const bool ok = event(*entry_);
    if (depth_ == entry_depth_) {  // the entry's value is complete
      entries_.insert_or_assign(name_, ReadEntry(name_, entry_json_));
      entry_.reset();
    }
    return ok;
  }

  Builder whole_;
  std::optional<Builder> entry_;
  Json entry_json_;
  std::string name_;
  int depth_ = 0;
  int frames_depth_ = 0;  // the depth inside the top level's "frames" object; 0 outside it
  int entry_depth_ = 0;
  bool next_is_frames_ = false;
  std::map<std::string, SheetEntry> entries_;
};

}  // namespace

SheetPage ParseSheetJson(std::span<const std::uint8_t> text) {
  // Counted in a first pass that keeps nothing, so that a description of a million entries is
  // refused before it takes gigabytes.
  SheetLimits limits;
  if (!Json::sax_parse(text.begin(), text.end(), &limits)) throw SheetError("not a JSON object");
  // The second pass keeps each entry of "frames" as the few numbers it gives, not as a tree of
  // values, which for tens of thousands of entries would take far more memory than the sheet's
  // rows.
  Json json;
  SheetEntries entries(json);
  if (!Json::sax_parse(text.begin(), text.end(), &entries) || !json.is_object()) {
    throw SheetError("not a JSON object");
  }
  const Json& meta = Member(json, sheet_keys::kMeta, "the description");
  SheetPage page;
  if (const auto image = meta.find(sheet_keys::kImage); image != meta.end() && image->is_string()) {
    page.image = image->get<std::string>();
  }
  if (page.image.empty()) throw SheetError("meta: no \"image\" names the sheet's picture");
  if (const auto scale = meta.find(sheet_keys::kScale); scale != meta.end()) {
    const bool one = (scale->is_string() && *scale == "1") || (scale->is_number() && *scale == 1);
    if (!one) {
      throw SheetError("meta: a sheet drawn at scale " + scale->dump() +
                       "; only sheets at scale 1 pack (write the sheet without --scale)");
    }
  }
  if (const auto related = meta.find(sheet_keys::kRelatedMultiPacks); related != meta.end()) {
    if (!related->is_array()) throw SheetError("meta: \"related_multi_packs\" is not a list");
    for (const Json& name : *related) {
      if (!name.is_string() || name.get<std::string>().empty()) {
        throw SheetError("meta: \"related_multi_packs\" holds something other than a file name");
      }
      page.related.push_back(name.get<std::string>());
    }
  }
  const auto frames = json.find(sheet_keys::kFrames);
  if (frames == json.end() || !frames->is_object()) {
    throw SheetError("no \"frames\" object (only the JSON-hash form is read)");
  }
  // In the order of their names, as a tree of values would list them.
  std::map<std::size_t, SheetFrame> by_number;
  for (auto& [name, entry] : entries.Read()) {
    const std::string where = "frame \"" + name + "\"";
    if (!entry.early_fault.empty()) throw SheetError(entry.early_fault);
    if (page.frame_width < 0) {
      page.frame_width = entry.width;
      page.frame_height = entry.height;
    } else if (entry.width != page.frame_width || entry.height != page.frame_height) {
      throw SheetError(where + ": sourceSize " + std::to_string(entry.width) + " x " +
                       std::to_string(entry.height) + ", but the frames before are " +
                       std::to_string(page.frame_width) + " x " +
                       std::to_string(page.frame_height) + "; all frames have one size");
    }
    if (!entry.late_fault.empty()) throw SheetError(entry.late_fault);
    const std::size_t number = entry.frame.number;
    if (!by_number.emplace(number, std::move(entry.frame)).second) {
      throw SheetError(where + ": image " + std::to_string(number) + " is listed twice");
    }
  }
  for (auto& [number, frame] : by_number) page.frames.push_back(std::move(frame));
  return page;
}

std::vector<SheetFrameRef> OrderSheetFrames(const std::vector<SheetPage>& pages) {
  std::map<std::size_t, SheetFrameRef> by_number;
  const SheetPage* sized = nullptr;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const SheetPage& page = pages[p];
    if (page.frames.empty()) continue;
    if (sized == nullptr) {
      sized = &page;
    } else if (page.frame_width != sized->frame_width || page.frame_height != sized->frame_height) {
      throw SheetError(page.image + ": frames of " + std::to_string(page.frame_width) + " x " +
                       std::to_string(page.frame_height) + " pixels, but " + sized->image +
                       " has " + std::to_string(sized->frame_width) + " x " +
                       std::to_string(sized->frame_height) + "; all frames have one size");
    }
    for (const SheetFrame& frame : page.frames) {
      if (!by_number.emplace(frame.number, SheetFrameRef{p, &frame}).second) {
        throw SheetError("frame \"" + frame.name + "\": image " + std::to_string(frame.number) +
                         " is listed twice");
      }
    }
  }
  if (by_number.empty()) throw SheetError("no frames listed");
  std::vector<SheetFrameRef> ordered;
  for (const auto& [number, ref] : by_number) {
    if (number != ordered.size()) {
      throw SheetError("image " + std::to_string(ordered.size()) + " is missing, but \"" +
                       ref.frame->name + "\" comes after it; the images are numbered 0, 1, 2, " +
                       "... without a gap");
    }
    ordered.push_back(ref);
  }
  return ordered;
}

void CheckCutWithin(const SheetFrame& frame, int picture_width, int picture_height) {
  const PixelBox& cut = frame.cut;
  if (!cut.Empty() && (cut.right > picture_width || cut.bottom > picture_height)) {
    throw SheetError("frame \"" + frame.name + "\": its frame " + BoxText(cut) +
                     " lies outside the picture of " + std::to_string(picture_width) + " x " +
                     std::to_string(picture_height) + " pixels");
  }
}

void PlaceSheetCut(std::span<const Color> pixels, std::span<const std::uint8_t> entries,
                   const std::vector<Color>& palette, const SheetFrame& frame, int width,
                   int height, FramePixels& out) {
  const bool indexed = !palette.empty();
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.width = width;
  out.height = height;
  out.pixels.assign(size, kBackground);
  out.palette = palette;
  // Uncovered pixels are kBackground whatever their entry says.
  out.entries.assign(indexed ? size : 0, 0);
  const PixelBox& cut = frame.cut;
  if (cut.Empty()) return;
  const auto count = static_cast<std::size_t>(cut.Width());
  for (int y = 0; y < cut.Height(); ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * count;
    const std::size_t to =
        static_cast<std::size_t>(frame.place.top + y) * static_cast<std::size_t>(width) +
        static_cast<std::size_t>(frame.place.left);
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(from), count,
                out.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    if (indexed) {
      std::copy_n(entries.begin() + static_cast<std::ptrdiff_t>(from), count,
                  out.entries.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
}

namespace {

// The frame whose cut lies nearest to pixel (x, y), by squared distance to its edge; the first
// in number order among equals, none (nullptr) when no frame has a cut.
const SheetFrame* NearestCut(const SheetPage& page, int x, int y) {
  const SheetFrame* nearest = nullptr;
  std::int64_t best = 0;
  for (const SheetFrame& frame : page.frames) {
    const PixelBox& cut = frame.cut;
    if (cut.Empty()) continue;
    const std::int64_t dx = std::max({cut.left - x, 0, x - (cut.right - 1)});
    const std::int64_t dy = std::max({cut.top - y, 0, y - (cut.bottom - 1)});
    const std::int64_t distance = dx * dx + dy * dy;
    if (nearest == nullptr || distance < best) {
      nearest = &frame;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace

// A cut is at most a frame's side wide, so keeping a count per column of the cuts that cover the
// current row costs little, however the cuts overlap.
StrayPixelFinder::StrayPixelFinder(const SheetPage& page, int picture_width)
    : page_(page), covering_(static_cast<std::size_t>(std::max(picture_width, 0))) {
  for (const SheetFrame& frame : page.frames) {
    if (frame.cut.Empty()) continue;
    edges_.push_back({frame.cut.top, 1, &frame.cut});
    edges_.push_back({frame.cut.bottom, -1, &frame.cut});
  }
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge& a, const Edge& b) { return a.row < b.row; });
}

void StrayPixelFinder::Row(int y, std::span<const Color> row) {
  // Runs of stray pixels whose nearest frame is looked for: enough to name the frames a stroke
  // or two touches, few enough that a sheet full of them costs no more than a pass.
  constexpr int kRunsLookedAt = 16;
  constexpr std::size_t kNamed = 3;
  const auto width = static_cast<int>(covering_.size());
  for (; next_ < edges_.size() && edges_[next_].row <= y; ++next_) {
    const PixelBox& cut = *edges_[next_].cut;
    const int right = std::min(cut.right, width);
    for (int x = std::max(cut.left, 0); x < right; ++x) {
      covering_[static_cast<std::size_t>(x)] += static_cast<std::uint32_t>(edges_[next_].change);
    }
  }
  bool in_run = false;
  for (int x = 0; x < width; ++x) {
    const auto column = static_cast<std::size_t>(x);
    if (covering_[column] != 0 || row[column] == kBackground) {
      in_run = false;
      continue;
    }
    if (stray_.count++ == 0) {
      stray_.x = x;
      stray_.y = y;
    }
    if (in_run || runs_ >= kRunsLookedAt) continue;
    in_run = true;
    ++runs_;
    const SheetFrame* nearest = NearestCut(page_, x, y);
    if (nearest == nullptr ||
        std::find(stray_.near.begin(), stray_.near.end(), nearest->name) != stray_.near.end()) {
      continue;
    }
    if (stray_.near.size() < kNamed) {
      stray_.near.push_back(nearest->name);
    } else {
      stray_.more_near = true;
    }
  }
}

}  // namespace sprite2bmp
