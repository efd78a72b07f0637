/*
 * Turns the command line into checked options, or into an outcome of help, version or usage error.
 * Grammar binds each option to one of its members, the parser fills them, and ParseCommandLine()
 * converts the texts to file names and checks what depends on values or on several options
 * together. The first failed check decides the message. The same Grammar also produces the help
 * text, so an option added there is both parsed and documented.
 */
#include "convert/convert_options.h"

#include <algorithm>
#include <optional>
#include <string>

#include "archive/palette_file.h"
#include "cli/option_parser.h"
#include "image/pixel_scale.h"
#include "image/png_encoder.h"
#include "io/run_inputs.h"

namespace sprite2bmp {
namespace {

constexpr const char kUsage[] =
    "Usage: sprite2bmp ARCHIVE PALETTE1 PALETTE2\n"
    "       sprite2bmp [OPTIONS] [--] ARCHIVE PALETTE1 PALETTE2\n"
    "       sprite2bmp [OPTIONS] --palettes PALETTE1 PALETTE2 [--] ARCHIVE...\n"
    "       sprite2bmp --list [--json [--palettes PALETTE1 PALETTE2]] [--frames LIST] [--] "
    "ARCHIVE...\n"
    "\n"
    "Writes every image of ARCHIVE as a BMP file next to it (ARCHIVE_0.bmp, ARCHIVE_1.bmp, ...),\n"
    "in a frame whose uncovered pixels are magenta. PALETTE1 gives colours 0 to 127, PALETTE2\n"
    "colours 128 to 255. Prints a report and exits with 1 on failure, 2 on a usage error.\n"
    "Options come before ARCHIVE; messages and warnings go to standard error.\n";

constexpr const char kExamples[] =
    "Examples:\n"
    "  sprite2bmp walk.dat walk-low.pal walk-high.pal\n"
    "      writes walk_0.bmp, walk_1.bmp, ... next to walk.dat\n"
    "  sprite2bmp -o frames --palettes low.pal high.pal data/*.dat\n"
    "      converts every archive in data/ into the folder frames/\n"
    "  sprite2bmp --animate --frames 0-7 --scale 4 walk.dat walk-low.pal walk-high.pal\n"
    "      writes walk.png, its first eight images as a looping animation, 4 times larger\n"
    "  sprite2bmp --list --json data/pack.dat\n"
    "      describes every image of the archive as JSON, and writes nothing\n";

// Everything the parser knows, for parsing and for the help text alike.
struct Grammar {
  // The parser is bound to the members below and fills them during Parse(). A copied Grammar would
  // have a parser still tied to the members of the first, so create one where it is needed and
  // leave it in place.
  OptionParser parser{"sprite2bmp", kUsage, kExamples};
  std::string output_folder;
  // This stays "bmp" when --format is not given, even with --sheet or --animate, so checks on the
  // format must allow for those two modes.
  std::string format = "bmp";
  std::string frames;
  std::string palette_out;
  std::vector<std::string> palettes;
  std::vector<std::string> operands;
  bool version = false;
  // Flags and numbers go straight into the options. The texts above need a conversion or a check
  // first and are moved over in ParseCommandLine().
  ProgramOptions options;

  Grammar() {
    parser.Text("-o,--output", "DIR", output_folder, "Write the images into DIR (made if missing)");
    parser.Text("-f,--format", "FORMAT", format,
                "bmp (the default) or png: PNG files, transparent where BMP files are magenta");
    parser.Flag("--sheet", options.sheet,
                "One PNG sprite sheet and its JSON per ARCHIVE instead of a file per image");
    parser.Flag("--whole-frames", options.whole_frames,
                "With --sheet: every frame whole in a cell of the frame's size, so that an edit "
                "may grow anywhere in the frame");
    parser.Flag("--indexed", options.indexed,
                "With -f png or --sheet: 8-bit pictures whose palette is the colour table, each "
                "pixel its entry");
    // The range starts at 1, which leaves 0 free to mean that no limit was given.
    parser.Number("--max-size", "N", options.max_size, 1, 16384,
                  "With --sheet: as many sheets as needed, none wider or higher than N");
    parser.Text("--frames", "LIST", frames,
                "Only these images, as numbers and ranges (0-7,12,20-); the names keep the "
                "numbers");
    parser.Flag("--animate", options.animate,
                "One animated PNG file per ARCHIVE of its images in order, looping");
    parser.Number(
        "--fps", "N", options.fps, kMinAnimationFps, kMaxAnimationFps,
        "With --animate: N frames a second (" + std::to_string(kDefaultAnimationFps) + ")");
    parser.Number("--scale", "N", options.scale, 1, kMaxScale,
                  "PNG files, animation or sheet N times larger, each pixel a square");
    parser.Flag("--manifest", options.manifest,
                "Also STEM.json: the listing with each image's file and visible box");
    parser.Texts("--palettes", "PALETTE1 PALETTE2", 2, palettes,
                 "Convert every ARCHIVE with these palettes");
    parser.Text("--palette-out", "FILE", palette_out,
                "Also write the colour table as FILE: a GIMP palette (.gpl) or an Adobe colour "
                "table (.act)");
    parser.Flag("-n,--no-clobber", options.no_clobber,
                "Write nothing when a file to write exists already: exit 1");
    parser.Number("-j,--jobs", "N", options.jobs, 1, 1024,
                  "Up to N archives at once (default: one per processor)");
    parser.Flag("-l,--list", options.list, "Describe each ARCHIVE's images; write nothing");
    parser.Flag("--json", options.json,
                "With --list: one JSON document; with --palettes too, it holds the colour table");
    parser.Flag("--force", options.force,
                "Convert a file that cannot be an archive (its index or first image lies outside "
                "it)");
    parser.Flag("--strict", options.strict, "Refuse inputs that draw a warning: exit 1");
    parser.Flag("-q,--quiet", options.quiet, "No warnings and no progress line");
    parser.Flag("--version", version, "Print the version and exit");
    // Rules about the mere presence of two options stand here, under their long names. Those that
    // depend on a value, or on one of several options, are in ParseCommandLine().
    parser.Needs("--json", "--list");
    parser.Needs("--max-size", "--sheet");
    parser.Needs("--whole-frames", "--sheet");
    // A listing writes no files, so it is barred from the options that say what to write or where.
    // --frames is not among them, since it also narrows a listing.
    parser.Excludes("--list", "--output");
    parser.Excludes("--list", "--palette-out");
    parser.Excludes("--list", "--format");
    parser.Excludes("--list", "--sheet");
    parser.Excludes("--list", "--manifest");
    parser.Excludes("--list", "--no-clobber");
    parser.Excludes("--sheet", "--manifest");  // both write STEM.json
    parser.Excludes("--animate", "--sheet");   // both write STEM.png
    parser.Excludes("--animate", "--manifest");
    parser.Excludes("--animate", "--format");
    parser.Excludes("--list", "--animate");
    parser.Excludes("--list", "--indexed");
    parser.Excludes("--animate", "--indexed");  // the animation's frames hold colours
    parser.Excludes("--list", "--scale");
    parser.Excludes("--manifest", "--scale");  // its boxes are the frame's own
    parser.Needs("--fps", "--animate");
    parser.Operands(operands);
  }
};

// Keeps the order, which carries meaning: the first palette gives the lower half of the colours,
// the second the upper half.
std::vector<FileName> FileNames(const std::vector<std::string>& texts) {
  std::vector<FileName> names;
  for (const std::string& text : texts) names.push_back(FileNameFromText(text));
  return names;
}

}  // namespace

const char kUsageLine[] =
    "Usage: sprite2bmp [OPTIONS] ARCHIVE PALETTE1 PALETTE2 (more: sprite2bmp --help)\n";

ParsedCommandLine ParseCommandLine(const std::vector<FileName>& arguments) {
  Grammar grammar;
  // The parser works on text, so the names are converted here and the ones it hands back are
  // turned into file names again below.
  const std::vector<std::string> texts = FileNamesToText(arguments);
  ParsedCommandLine parsed;
  switch (grammar.parser.Parse(texts, parsed.error)) {
    case OptionParser::Outcome::kHelp:
      parsed.outcome = ParsedCommandLine::Outcome::kHelp;
      return parsed;
    case OptionParser::Outcome::kError:
      parsed.outcome = ParsedCommandLine::Outcome::kUsageError;
      return parsed;
    case OptionParser::Outcome::kParsed:
      break;
  }
  // This comes before the checks on operands, so that --version works without an ARCHIVE. The
  // other options are then left unfilled.
  if (grammar.version) {
    parsed.outcome = ParsedCommandLine::Outcome::kVersion;
    return parsed;
  }
  parsed.options = grammar.options;
  parsed.options.output_folder = FileNameFromText(grammar.output_folder);
  parsed.options.palettes = FileNames(grammar.palettes);
  parsed.options.operands = FileNames(grammar.operands);
  const bool dashes = std::find(texts.begin(), texts.end(), "--") != texts.end();
  // True when anything besides operands and a "--" was passed. Three file names give 3 > 3, false;
  // with "--" in front, 4 > 4, still false; with -q in front, 4 > 3, true.
  parsed.options.options_given = texts.size() > grammar.operands.size() + (dashes ? 1 : 0);
  // The lambda changes the shared result and returns a copy of it, so each failed check can leave
  // in one statement. Options filled in before the failure remain set.
  auto usage_error = [&](std::string error) {
    parsed.outcome = ParsedCommandLine::Outcome::kUsageError;
    parsed.error = std::move(error);
    return parsed;
  };
  // With --list or --palettes every operand is an ARCHIVE, so none at all is an error here. In the
  // plain form the operands pass on without a count.
  if ((parsed.options.list || !parsed.options.palettes.empty()) &&
      parsed.options.operands.empty()) {
    return usage_error("no ARCHIVE given");
  }
  // An output folder is empty both when the option is absent and when it is given an empty name;
  // only Given() tells the two apart.
  if (grammar.parser.Given("--output") && parsed.options.output_folder.empty()) {
    return usage_error("--output: the folder's name is empty");
  }
  if (grammar.format != "bmp" && grammar.format != "png") {
    return usage_error("--format: " + grammar.format + " is neither bmp nor png");
  }
  parsed.options.format = grammar.format == "png" ? ImageFormat::kPng : ImageFormat::kBmp;
  // Only an explicit bmp conflicts. A plain --sheet also leaves the format at bmp, by default, and
  // must pass.
  if (parsed.options.sheet && grammar.parser.Given("--format") &&
      parsed.options.format != ImageFormat::kPng) {
    return usage_error("--sheet excludes --format bmp: the sheet is a PNG picture");
  }
  if (parsed.options.indexed && parsed.options.format != ImageFormat::kPng &&
      !parsed.options.sheet) {
    return usage_error("--indexed: BMP files hold colours; add -f png or --sheet");
  }
  // --animate has to be named here because it excludes --format, which leaves the format at bmp
  // although the animation is a PNG file.
  if (grammar.parser.Given("--scale") && parsed.options.format != ImageFormat::kPng &&
      !parsed.options.sheet && !parsed.options.animate) {
    return usage_error(
        "--scale: BMP files keep the frame's size; add -f png, --animate or --sheet");
  }
  // One pixel of the image becomes a square of scale by scale, which must fit on a page:
  // --max-size 2 with --scale 4 is refused, --max-size 4 is accepted.
  if (parsed.options.max_size > 0 && parsed.options.max_size < parsed.options.scale) {
    return usage_error("--max-size: pages of " + std::to_string(parsed.options.max_size) +
                       " pixels cannot hold one pixel " + std::to_string(parsed.options.scale) +
                       " times larger; give --max-size " + std::to_string(parsed.options.scale) +
                       " or more");
  }
  // Parsed only when given, so an empty LIST reaches the list's own parser, and without the option
  // the default frame list stays.
  if (grammar.parser.Given("--frames")) {
    std::string error;
    const std::optional<FrameList> frames = FrameList::Parse(grammar.frames, error);
    if (!frames) return usage_error("--frames: " + error);
    parsed.options.frames = *frames;
  }
  // The text listing has no place for a colour table, so palettes would have no effect there.
  if (parsed.options.list && !parsed.options.palettes.empty() && !parsed.options.json) {
    return usage_error(
        "--list takes --palettes only with --json, which then holds the colour "
        "table");
  }
  if (grammar.parser.Given("--palette-out")) {
    const FileName& out = parsed.options.palette_out = FileNameFromText(grammar.palette_out);
    // The ending of the name alone selects the kind of palette file, so an unknown one is refused
    // before any conversion begins.
    if (!PaletteFileKindOf(out)) {
      return usage_error("--palette-out: " + QuotedName(out) +
                         " ends in neither .gpl (GIMP palette) nor .act (Adobe colour table)");
    }
    // The inputs: ARCHIVE PALETTE1 PALETTE2, or the palettes and every archive.
    std::vector<FileName> inputs = parsed.options.palettes;
    const std::vector<FileName>& operands = parsed.options.operands;
    // If inputs is empty here, this is the plain form, whose first three operands are the inputs;
    // with five operands the last two are not compared. With --palettes, inputs already holds the
    // two palettes and all operands are added as archives.
    inputs.insert(inputs.end(), operands.begin(),
                  inputs.empty() && operands.size() > 3 ? operands.begin() + 3 : operands.end());
    // By name here; the run looks again by identity, as for every file it writes.
    if (RunInputs(nullptr, inputs).OverwrittenBy(out) != nullptr) {
      return usage_error("--palette-out: " + QuotedName(out) +
                         " is an input of this run; nothing written (choose another name)");
    }
  }
  // Reaching this point means every check passed; the outcome keeps the value it was created with.
  return parsed;
}

// A fresh Grammar is enough, since the help depends on the registered options and not on any
// parsed arguments.
std::string HelpText() { return Grammar().parser.Help(); }

}  // namespace sprite2bmp
