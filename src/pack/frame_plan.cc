/*
 * Decides where each image of the archive to be packed comes from, before anything is written.
 * PlanFrames() takes the first source that is set: a sheet, listed FRAME files, chosen frame
 * numbers, or else the numbered files found in the input folder. The order of plan.images is the
 * order of packing. Images the archive has but the inputs lack are kept, dropped or refused as
 * inputs.missing says. A refusal is a PackError whose text names the frames and suggests options
 * or a command to go on with.
 */
#include "pack/frame_plan.h"

#include <algorithm>
#include <optional>

#include "cli/frame_list.h"
#include "engine/output_name.h"
#include "io/file_name.h"
#include "io/number_text.h"
#include "pack/pack_run.h"

namespace sprite2bmp {
namespace {

// Where a folder cannot be listed, how far past the last frame found files are still looked for.
constexpr std::size_t kGapLookAhead = 8;
// The ranges a message shows before it only counts the rest.
constexpr std::size_t kRangesShown = 6;
// The FRAME names a suggested command spells out.
constexpr std::size_t kNamesShown = 64;

// Both ends are included; a single number has first == last.
struct Range {
  std::size_t first;
  std::size_t last;
};

// Expects ascending numbers without repeats: 3, 5, 6, 7 gives 3-3 and 5-7. A repeated number would
// start a range of its own.
std::vector<Range> Ranges(const std::vector<std::size_t>& numbers) {
  std::vector<Range> ranges;
  for (const std::size_t n : numbers) {
    if (!ranges.empty() && ranges.back().last + 1 == n) {
      ranges.back().last = n;
    } else {
      ranges.push_back({n, n});
    }
  }
  return ranges;
}

std::string RangeText(const Range& range) {
  return range.first == range.last ? std::to_string(range.first)
                                   : std::to_string(range.first) + "-" + std::to_string(range.last);
}

// "frame 3" or "frames 3-7".
std::string FramesText(const std::vector<std::size_t>& numbers) {
  return (numbers.size() == 1 ? "frame " : "frames ") + FrameRangesText(numbers);
}

// The numbers as --frames takes them: "3,5,100-109".
std::string FrameListText(const std::vector<std::size_t>& numbers) {
  // Spells out every range, unlike FrameRangesText(), because a command must name all its frames.
  std::string text;
  for (const Range& range : Ranges(numbers)) {
    if (!text.empty()) text += ',';
    text += RangeText(range);
  }
  return text;
}

// `what` is a singular noun that takes a plain "s": "1 frame", "0 frames".
std::string CountText(std::size_t count, const char* what) {
  return GroupedNumber(count) + " " + what + (count == 1 ? "" : "s");
}

// `name` as a word that a POSIX shell reads back unchanged.
std::string ShellWord(const FileName& name) {
  const std::string text = NameForReport(name);
  // Empty text does not count as plain, so it becomes '' and remains a word of its own on the
  // command line.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./-+,:=@%").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
  // it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// `options` is joined directly to the archive's name, so it must be empty or end in a space.
std::string CommandStart(const PackInputs& inputs, const std::string& options) {
  return "bmp2sprite [OPTIONS] " + options + ShellWord(inputs.archive) + " " +
         ShellWord(inputs.first_palette) + " " + ShellWord(inputs.second_palette);
}

// "-i DIR " where the files lie elsewhere than beside the archive.
std::string InputOption(const PackInputs& inputs, const FileName& folder) {
  if (folder == OutputNames(inputs.archive).Folder()) return "";
  FileName dir = folder;
  // Drops the closing separator, but leaves a folder that is a lone separator, the root, as it is.
  if (dir.size() > 1 && IsFolderSeparator(dir.back())) dir.pop_back();
  return "-i " + ShellWord(dir.empty() ? AsciiFileName(".") : dir) + " ";
}

// FRAME files named STEM_N are packed in the order given; refuses an order their numbers
// contradict, which a shell's sorting of names (STEM_10 before STEM_2) gives unasked.
void CheckListedOrder(const PackInputs& inputs) {
  std::vector<std::size_t> numbers;
  FileName stem;
  for (const FileName& name : inputs.frames) {
    const std::optional<FrameName> parsed = ParseFrameName(name);
    // One name without a number, or with another stem, means that the numbers give no common
    // order, so the list is accepted as it stands.
    if (!parsed || (!numbers.empty() && parsed->stem != stem)) return;
    stem = parsed->stem;
    numbers.push_back(parsed->number);
  }
  // Finds the first position whose number differs: numbers 0, 1, 10, 2 stop at position 2, which
  // holds 10. Reaching the end means that names and positions agree.
  std::size_t at = 0;
  while (at < numbers.size() && numbers[at] == at) ++at;
  if (at == numbers.size()) return;

  const FileName folder = FolderOf(stem);
  const FileName own = OutputNames(inputs.archive).Stem();
  // The stems are compared without their folders, so the archive's frames kept in another folder
  // still match; InputOption() then names that folder.
  const bool archive_stem = stem.substr(folder.size()) == own.substr(FolderOf(own).size());
  std::string text = QuotedName(inputs.frames[at]) + " is given as frame " + std::to_string(at) +
                     ", but its name says frame " + std::to_string(numbers[at]) +
                     "; nothing written (the frames are packed in the order given";
  // Sorted numbers equal to their own indexes are exactly 0 to n-1, each once, so a full
  // reordering can be suggested. 0, 2, 10 fails at index 1.
  std::vector<std::size_t> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  bool each_once = true;
  for (std::size_t i = 0; i < sorted.size(); ++i) each_once = each_once && sorted[i] == i;
  if (each_once) {
    text += "; in the order of their numbers: ";
    // Files named as the archive's own are found by their numbers without FRAME arguments.
    if (archive_stem)
      throw PackError(text + CommandStart(inputs, InputOption(inputs, folder)) + ")");
    std::vector<std::size_t> order(numbers.size());
    // Inverts the list, from position to number into number to position: numbers 1, 2, 0 give
    // order 2, 0, 1. The each_once test keeps every index within the vector.
    for (std::size_t i = 0; i < numbers.size(); ++i) order[numbers[i]] = i;
    text += CommandStart(inputs, "");
    for (std::size_t i = 0; i < order.size() && i < kNamesShown; ++i) {
      text += ' ';
      text += ShellWord(inputs.frames[order[i]]);
    }
    if (order.size() > kNamesShown) text += " ... (" + CountText(order.size(), "frame") + ")";
    throw PackError(text + ")");
  }
  // With a gap or a repeat the files cannot be a whole set from 0, so the command suggested
  // replaces single frames. It relies on finding files by the archive's stem, hence the condition.
  if (archive_stem) {
    text += "; to replace those frames by their numbers: " +
            CommandStart(inputs,
                         "--frames " + FrameListText(sorted) + " " + InputOption(inputs, folder));
  }
  throw PackError(text + "; to pack them in the order given all the same: --by-position)");
}

// The numbers of the files STEM_N.bmp and STEM_N.png there are, ascending, each once.
std::vector<std::size_t> FindNumberedFrames(FileSystem& fs, OutputNames& bmp, OutputNames& png,
                                            std::size_t archive_images) {
  std::vector<std::size_t> found;
  const FileName folder = bmp.Folder();
  if (const std::optional<std::vector<FileName>> names = fs.ListFolder(folder)) {
    for (const FileName& name : *names) {
      // The listing gives bare names, while NumberOf() is asked about names with their folder.
      const FileName whole = folder + name;
      std::optional<std::size_t> n = bmp.NumberOf(whole);
      if (!n) n = png.NumberOf(whole);
      if (!n) continue;
      // Checked before the number is stored, because PlanFrames() sizes a vector by the largest
      // number found.
      if (*n > FrameList::kLargestImage) {
        throw PackError(QuotedName(whole) + " is numbered past the last image an archive holds (" +
                        std::to_string(FrameList::kLargestImage) +
                        "); nothing written (rename or remove it)");
      }
      found.push_back(*n);
    }
    // A frame present as both .bmp and .png was added twice and counts once here. PlanFrames()
    // also needs the ascending order, for found.back() and its binary search.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }
  // Without a listing: every number the archive has, and a few past the last frame found.
  std::size_t end = std::max(archive_images, kGapLookAhead);
  for (std::size_t n = 0; n < end && n <= FrameList::kLargestImage; ++n) {
    // Opening is the test for existence, and the file is closed again at once. Each hit moves the
    // end on: with no archive images 0 to 7 are tried, and a file numbered 7 extends that to 15.
    // Files after a longer gap are not found.
    if (fs.OpenForReading(bmp.For(n)) || fs.OpenForReading(png.For(n))) {
      found.push_back(n);
      end = std::max(end, n + 1 + kGapLookAhead);
    }
  }
  return found;
}

// "(--keep-missing keeps them as 'a.dat' has them; --drop-missing packs only the 3 frames there
// are)" and the like.
std::string WaysOn(const PackInputs& inputs, bool can_keep, bool one, std::size_t given,
                   const std::string& given_what) {
  std::string text = " (";
  // The archive can fill only numbers it has; where files follow a gap past its end, the advice is
  // to renumber instead.
  if (can_keep) {
    text += "--keep-missing keeps " + std::string(one ? "it" : "them") + " as " +
            QuotedName(inputs.archive) + " has " + (one ? "it" : "them") + "; ";
  } else {
    text += "number the frames without a gap, or ";
  }
  return text + "--drop-missing packs only the " + CountText(given, "frame") + " " + given_what +
         ")";
}

// Appends what MissingFrames makes of the archive's images from `given` on, which no input gives.
void KeepOrRefuse(FramePlan& plan, const PackInputs& inputs, std::size_t archive_images,
                  const std::string& given_what, const std::string& seen) {
  // The caller must have filled plan.images from 0 without a gap, so its size is the first number
  // not given. With 3 given and 5 in the archive, 3 and 4 are missing; with more given than the
  // archive has, nothing is.
  const std::size_t given = plan.images.size();
  if (archive_images <= given) return;
  for (std::size_t n = given; n < archive_images; ++n) plan.missing.push_back(n);
  switch (inputs.missing) {
    case MissingFrames::kRefuse:
      throw PackError(QuotedName(inputs.archive) + " has " + CountText(archive_images, "frame") +
                      ", but " + seen + "; " + FramesText(plan.missing) +
                      " would be lost; nothing written" +
                      WaysOn(inputs, true, plan.missing.size() == 1, given, given_what));
    case MissingFrames::kKeep:
      // Appending in ascending order puts archive image n at position n again.
      for (const std::size_t n : plan.missing) {
        plan.images.push_back({FrameSource::Kind::kArchive, n});
      }
      return;
    // The new archive ends after the images given; plan.missing still lists those left out.
    case MissingFrames::kDrop:
      return;
  }
}

}  // namespace

std::string FrameRangesText(const std::vector<std::size_t>& numbers) {
  const std::vector<Range> ranges = Ranges(numbers);
  const std::size_t shown = std::min(ranges.size(), kRangesShown);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    // "and" appears only before the very last range, so a shortened list has commas alone: 3, 5,
    // 6, 7 reads "3 and 5-7".
    if (i > 0) text += i + 1 == ranges.size() ? " and " : ", ";
    text += RangeText(ranges[i]);
  }
  // The count covers all the frames, those already shown included.
  if (shown < ranges.size()) text += ", ... (" + CountText(numbers.size(), "frame") + ")";
  return text;
}

FramePlan PlanFrames(const PackInputs& inputs, FileSystem& fs, std::size_t archive_images,
                     std::size_t sheet_frames) {
  FramePlan plan;
  // The sources exclude one another by order: each branch returns, so a sheet wins over listed
  // files, and those over chosen numbers.
  if (!inputs.sheet.empty()) {
    for (std::size_t n = 0; n < sheet_frames; ++n) {
      plan.images.push_back({FrameSource::Kind::kSheet, n});
    }
    KeepOrRefuse(
        plan, inputs, archive_images, "on the sheet",
        "the sheet holds " + (sheet_frames == 0 ? std::string("no frame")
                                                : "frames 0-" + std::to_string(sheet_frames - 1)));
    return plan;
  }
  if (!inputs.frames.empty()) {
    // Checked before KeepOrRefuse(), so a wrong order is reported ahead of missing frames.
    if (!inputs.by_position) CheckListedOrder(inputs);
    for (std::size_t n = 0; n < inputs.frames.size(); ++n) {
      plan.images.push_back({FrameSource::Kind::kListed, n});
    }
    KeepOrRefuse(plan, inputs, archive_images, "given",
                 CountText(inputs.frames.size(), "FRAME file") +
                     (inputs.frames.size() == 1 ? " is" : " are") + " given");
    return plan;
  }
  if (!inputs.chosen_frames.empty()) {
    for (std::size_t n = 0; n < archive_images; ++n) {
      // The search needs chosen_frames in ascending order. Each archive image gets one entry, from
      // its file or from the archive, so none can be missing and inputs.missing is not consulted.
      const bool chosen =
          std::binary_search(inputs.chosen_frames.begin(), inputs.chosen_frames.end(), n);
      plan.images.push_back(
          {chosen ? FrameSource::Kind::kNumbered : FrameSource::Kind::kArchive, n});
    }
    return plan;
  }

  OutputNames bmp(inputs.archive, inputs.input_folder, ".bmp");
  OutputNames png(inputs.archive, inputs.input_folder, ".png");
  const std::vector<std::size_t> found = FindNumberedFrames(fs, bmp, png, archive_images);
  if (found.empty()) {
    throw PackError("no frames to pack: neither " + NameForReport(bmp.For(0)) + " nor " +
                    NameForReport(png.For(0)) + " can be opened");
  }
  // Covers the archive and the highest file: 5 images and files 0, 1 and 7 give 8, with 2 to 6
  // missing. found is not empty here, so back() is valid.
  const std::size_t total = std::max(archive_images, found.back() + 1);
  std::vector<bool> has_file(total);
  for (const std::size_t n : found) has_file[n] = true;
  std::vector<std::size_t> missing;
  for (std::size_t n = 0; n < total; ++n) {
    if (!has_file[n]) missing.push_back(n);
  }
  // A gap that files follow past the archive's end: no image of the archive can fill it.
  const bool gap = !missing.empty() && missing.back() >= archive_images;
  // Keeping is refused only for a gap past the archive's end, while kDrop never stops here.
  if (!missing.empty() && (inputs.missing == MissingFrames::kRefuse ||
                           (inputs.missing == MissingFrames::kKeep && gap))) {
    const FileName pattern = bmp.Stem() + AsciiFileName("N");
    // `missing` is ascending, so its first number alone tells whether an image of the archive is
    // affected.
    const bool lost = missing.front() < archive_images;  // frames the archive has
    std::string text;
    if (inputs.missing == MissingFrames::kKeep) {
      text = "--keep-missing keeps the frames of " + QuotedName(inputs.archive) + ", which has " +
             CountText(archive_images, "frame") + ", but ";
    } else if (lost) {
      text = QuotedName(inputs.archive) + " has " + CountText(archive_images, "frame") + ", but ";
    }
    text += FramesText(missing) + (missing.size() == 1 ? " has" : " have") + " no file (neither " +
            NameForReport(pattern) + ".bmp nor " + NameForReport(pattern) + ".png)";
    if (gap) {
      // Takes the first missing number past the archive's end, then the first file after it: with
      // 3 images and files 0, 1, 2 and 5, that is 3, then 5. Both searches succeed, because `gap`
      // ensures such a number and the highest file lies beyond every missing one.
      const std::size_t after =
          *std::upper_bound(found.begin(), found.end(),
                            *std::lower_bound(missing.begin(), missing.end(), archive_images));
      FileName after_name = bmp.For(after);
      // Only the number is known, so a .bmp that does not open means that the .png is named.
      if (!fs.OpenForReading(after_name)) after_name = png.For(after);
      text += std::string(lost || inputs.missing == MissingFrames::kKeep ? ", while " : ", but ") +
              NameForReport(after_name) + " comes after " + (missing.size() == 1 ? "it" : "them");
    }
    throw PackError(text + "; nothing written" +
                    WaysOn(inputs, !gap, missing.size() == 1, found.size(), "there are files for"));
  }
  // Numbers past the archive's end are left out: no existing image is lost there.
  for (const std::size_t n : missing) {
    if (n < archive_images) plan.missing.push_back(n);
  }
  if (inputs.missing == MissingFrames::kKeep) {
    // A gap past the archive's end was refused above, so every number without a file is an image
    // the archive has.
    for (std::size_t n = 0; n < total; ++n) {
      plan.images.push_back(
          {has_file[n] ? FrameSource::Kind::kNumbered : FrameSource::Kind::kArchive, n});
    }
    return plan;
  }
  // Reached when nothing is missing or with kDrop, which closes the gaps: files 0, 2 and 5 become
  // images 0, 1 and 2, each entry keeping its file's number.
  for (const std::size_t n : found) plan.images.push_back({FrameSource::Kind::kNumbered, n});
  return plan;
}

}  // namespace sprite2bmp
