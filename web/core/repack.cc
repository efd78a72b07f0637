#include "repack.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/output_name.h"
#include "image/frame_reader.h"
#include "io/io_error.h"
#include "io/memory_file.h"
#include "pack/pack_checks.h"
#include "pack/pack_run.h"
#include "sheet/sheet_files.h"
#include "sheet/sheet_json.h"

namespace sprite2bmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file being written, into bytes the file system keeps.
class WrittenFile final : public File {
 public:
  explicit WrittenFile(Bytes& bytes) : bytes_(bytes) {}

  std::size_t ReadAt(std::int64_t, std::uint8_t*, std::size_t) override { return 0; }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    bytes_.insert(bytes_.end(), data, data + count);
    return count;
  }
  std::size_t WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) override {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (offset < 0 || offset > size) return 0;
    const auto take = std::min(count, static_cast<std::size_t>(size - offset));
    std::copy(data, data + take, bytes_.begin() + offset);
    return take;
  }
  bool Close() override { return true; }

 private:
  Bytes& bytes_;
};

// The folder bmp2sprite would read: the archive and its palettes, the dropped files, and the
// archive's own frames as BMP files wherever no file of that number was dropped.
class RepackFiles final : public FileSystem {
 public:
  RepackFiles(const RepackSource& source, const std::vector<DroppedFile>& dropped,
              const std::vector<std::optional<std::size_t>>& numbers)
      : source_(source) {
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      dropped_.emplace(dropped[i].name, &dropped[i].bytes);
      if (numbers[i]) replaced_.push_back(*numbers[i]);
    }
    OutputNames bmp(source.names.archive, {}, ".bmp");
    for (std::size_t n = 0; n < source.image_count; ++n) {
      if (std::find(replaced_.begin(), replaced_.end(), n) == replaced_.end()) {
        own_frames_.emplace(bmp.For(n), n);
      }
    }
  }

  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    const InputNames& names = source_.names;
    if (name == names.archive) return std::make_unique<SharedFile>(source_.archive);
    if (name == names.first_palette || name == names.second_palette) {
      // Two palettes of one name are read in the order the checks and the run open them:
      // first, second, first, second.
      const bool second = names.first_palette == names.second_palette
                              ? palette_opens_++ % 2 == 1
                              : name == names.second_palette;
      return std::make_unique<MemoryFile>(second ? source_.second_palette : source_.first_palette);
    }
    if (const auto found = dropped_.find(name); found != dropped_.end()) {
      read_.push_back(name);
      return std::make_unique<MemoryFile>(*found->second);
    }
    if (const auto found = own_frames_.find(name); found != own_frames_.end()) {
      const std::span<const std::uint8_t> file = source_.frame_file(found->second);
      return std::make_unique<MemoryFile>(Bytes(file.begin(), file.end()));
    }
    return nullptr;
  }

  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    Bytes& bytes = written_[name];
    bytes.clear();
    return std::make_unique<WrittenFile>(bytes);
  }

  bool CreateFolders(const FileName&) override { return false; }

  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    created = beside + ".new";
    return CreateOrReplace(created);
  }

  bool Rename(const FileName& from, const FileName& to) override {
    const auto found = written_.find(from);
    if (found == written_.end()) return false;
    Bytes bytes = std::move(found->second);
    written_.erase(found);
    written_[to] = std::move(bytes);
    return true;
  }

  bool Remove(const FileName& name) override { return written_.erase(name) > 0; }

  // Every file is in one folder; listing it draws none of the archive's frames.
  std::optional<std::vector<FileName>> ListFolder(const FileName&) override {
    std::vector<FileName> names;
    for (const auto& [name, bytes] : dropped_) names.push_back(name);
    for (const auto& [name, n] : own_frames_) names.push_back(name);
    return names;
  }

  // Files are known by name alone; the page packs one archive at a time, so its lock is free.
  std::optional<FileFacts> Examine(const FileName& name, bool) override {
    FileFacts facts;
    const InputNames& names = source_.names;
    if (name == names.archive || name == names.first_palette || name == names.second_palette ||
        dropped_.count(name) != 0 || own_frames_.count(name) != 0 || written_.count(name) != 0) {
      facts.kind = FileFacts::Kind::kFile;
    }
    return facts;
  }

  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override {
    lock_name = name + ".lock";
    return std::make_unique<HeldLock>();
  }

  Bytes TakeWritten(const FileName& name) { return std::move(written_[name]); }

  bool WasRead(const FileName& name) const {
    return std::find(read_.begin(), read_.end(), name) != read_.end();
  }

 private:
  const RepackSource& source_;
  std::map<FileName, const Bytes*> dropped_;
  std::vector<std::size_t> replaced_;
  std::unordered_map<FileName, std::size_t> own_frames_;
  std::map<FileName, Bytes> written_;
  std::vector<FileName> read_;
  int palette_opens_ = 0;
};

// `change` with what `edited` changes of the archive's frame `n`; `differs` when it changes any.
JsonValue Compared(JsonValue change, const RepackSource& source, std::size_t n,
                   const FramePixels& edited, bool& differs) {
  const FramePixels own = ReadFrame(source.frame_file(n));
  differs = true;
  if (edited.width != own.width || edited.height != own.height) {
    return change.Set(
        "size",
        JsonValue::Array().Append(std::int64_t{edited.width}).Append(std::int64_t{edited.height}));
  }
  std::int64_t changed = 0;
  for (std::size_t i = 0; i < own.pixels.size(); ++i) changed += own.pixels[i] != edited.pixels[i];
  differs = changed > 0;
  return change.Set("changed", changed);
}

// What a dropped file changes of frame `n`, as a JSON object holding its name and number.
JsonValue Change(const RepackSource& source, const DroppedFile& file,
                 std::optional<std::size_t> n) {
  JsonValue change = JsonValue::Object().Set("name", file.name);
  if (!n) return change.Set("frame", JsonValue());
  change.Set("frame", static_cast<std::int64_t>(*n));
  if (*n >= source.image_count) return change.Set("added", true);
  FramePixels edited;
  try {
    ReadFrame(file.bytes, edited);
  } catch (const FrameFormatError& error) {
    return change.Set("unreadable", error.what());
  }
  bool differs = false;
  return Compared(std::move(change), source, *n, edited, differs);
}

// The sheet among the dropped files: its description, the first .json file by name, as a
// sheet of several pages starts with STEM-0.json; empty when none was dropped.
FileName SheetDescription(const std::vector<DroppedFile>& dropped) {
  FileName sheet;
  for (const DroppedFile& file : dropped) {
    const FileName& name = file.name;
    const bool json = name.size() > 5 && name[name.size() - 5] == '.' &&
                      std::equal(name.end() - 4, name.end(), "json", [](FileNameChar a, char b) {
                        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                      });
    if (json && (sheet.empty() || name < sheet)) sheet = name;
  }
  return sheet;
}

// The frames of a packed sheet that differ from the archive's, and the dropped files the run
// did not read.
void SheetChanges(const RepackSource& source, const std::vector<DroppedFile>& dropped,
                  const FileName& description, int alpha_threshold, RepackFiles& files,
                  JsonValue& changes) {
  LoadedSheet sheet = LoadSheet(files, description, alpha_threshold, kMaxSheetPixels);
  FramePixels cut;
  for (const SheetFrameRef& ref : sheet.frames) {
    const std::size_t n = ref.frame->number;
    JsonValue change =
        JsonValue::Object().Set("name", ref.frame->name).Set("frame", static_cast<std::int64_t>(n));
    if (n >= source.image_count) {
      changes.Append(change.Set("added", true));
      continue;
    }
    sheet.Cut(ref, cut);
    bool differs = false;
    JsonValue compared = Compared(std::move(change), source, n, cut, differs);
    if (differs) changes.Append(std::move(compared));
  }
  for (const DroppedFile& file : dropped) {
    if (!files.WasRead(file.name)) {
      changes.Append(
          JsonValue::Object().Set("name", file.name).Set("frame", JsonValue()).Set("unused", true));
    }
  }
}

}  // namespace

RepackResult Repack(const RepackSource& source, const std::vector<DroppedFile>& dropped,
                    const RepackOptions& options) {
  RepackResult result;
  OutputNames bmp(source.names.archive, {}, ".bmp");
  OutputNames png(source.names.archive, {}, ".png");
  PackInputs inputs;
  inputs.archive = source.names.archive;
  inputs.first_palette = source.names.first_palette;
  inputs.second_palette = source.names.second_palette;
  inputs.sheet = SheetDescription(dropped);
  inputs.processors = 1;  // the page's core has no threads
  inputs.nearest = options.nearest;
  if (options.alpha_threshold > kMaxAlphaThreshold) {
    result.messages.push_back("--alpha-threshold takes 0 to " + std::to_string(kMaxAlphaThreshold) +
                              ", not " + std::to_string(options.alpha_threshold));
    return result;
  }
  if (options.alpha_threshold >= 0) inputs.alpha_threshold = options.alpha_threshold;
  // A sheet brings every frame; without one, each dropped file stands for the frame of its name.
  std::vector<std::optional<std::size_t>> numbers;
  result.changes = JsonValue::Array();
  for (const DroppedFile& file : dropped) {
    std::optional<std::size_t> n;
    if (inputs.sheet.empty()) {
      n = bmp.NumberOf(file.name);
      if (!n) n = png.NumberOf(file.name);
      result.changes.Append(Change(source, file, n));
    }
    numbers.push_back(n);
  }

  // Packing only the archive's own frames would offer the archive back unchanged as if packed.
  if (inputs.sheet.empty() && !dropped.empty() &&
      std::none_of(numbers.begin(), numbers.end(), [](const auto& n) { return n.has_value(); })) {
    result.messages.push_back("No dropped file is named as one of this archive's frames (" +
                              LastName(png.Whole("_N.png")) + " or " +
                              LastName(bmp.Whole("_N.bmp")) +
                              ", N from 0), nor is a sheet among them, so nothing was packed.");
    return result;
  }
  RepackFiles files(source, dropped, numbers);
  const PackCheck check = CheckPackInputs(inputs, files);
  if (!check.refusal.empty()) {
    result.messages.push_back(check.refusal);
    return result;
  }
  try {
    const PackSummary summary = PackArchive(inputs, files);
    // What --nearest changed, as bmp2sprite reports it: a warning where the palettes look wrong.
    for (const NearestChange& change : summary.nearest_changes) {
      result.messages.push_back(change.Large() ? "warning: " + change.Text() : change.Text());
    }
    if (inputs.nearest) {
      const std::size_t changed = summary.changed_pixels;
      result.messages.push_back("--nearest changed " + std::to_string(changed) +
                                (changed == 1 ? " pixel" : " pixels"));
    }
    result.messages.push_back(PackedLine(inputs.archive, summary, check.replaced));
    result.archive = files.TakeWritten(inputs.archive);
    result.status = 0;
    if (!inputs.sheet.empty()) {
      SheetChanges(source, dropped, inputs.sheet, inputs.alpha_threshold, files, result.changes);
    }
  } catch (const PackError& error) {
    result.messages.push_back(error.what());
  } catch (const IoError& error) {
    result.messages.push_back(PackIoFailureMessage(error, inputs));
  }
  return result;
}

}  // namespace sprite2bmp
