/*
 * Turns the words of a bmp2sprite command line into a PackCommand, or into an error text that says
 * what to change. Grammar ties each option to a field, and both parsing and the help text build on
 * it, so an option added there appears in both. ParsePackCommand then checks the operands and the
 * combinations of options, and fills in the inputs only when nothing contradicts. A return on an
 * error leaves `action` as it was constructed and the reason in `error`.
 */
#include "pack/pack_options.h"

#include <optional>

#include "cli/command_line.h"
#include "cli/option_parser.h"
#include "image/frame_reader.h"

namespace sprite2bmp {
namespace {

constexpr const char kUsage[] =
    "Usage: bmp2sprite [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]\n"
    "\n"
    "Packs the frames into ARCHIVE, which sprite2bmp converts back into exactly these frames.\n"
    "PALETTE1 gives colours 0 to 127, PALETTE2 colours 128 to 255. FRAME: the frames in image\n"
    "order (BMP or PNG). ARCHIVE is replaced only once the new one is complete.\n";

// Plain prose that nothing ties to the code: a changed limit or rule, such as the share of changed
// pixels that brings a warning, has to be changed here by hand.
constexpr const char kFooter[] =
    "Without FRAME arguments it takes the files that sprite2bmp writes for ARCHIVE: STEM_0.bmp,\n"
    "STEM_1.bmp, ... (STEM_N.png where no BMP of that number exists); with --sheet, the frames\n"
    "that sprite2bmp --sheet placed on the sheet. A frame is a BMP of 1, 4, 8, 16, 24 or 32\n"
    "bits (uncompressed, run-length compressed or with bit fields) or a PNG. An indexed frame\n"
    "whose palette is the colour table (as far as it goes) keeps every pixel's entry. Magenta\n"
    "(FF00FF), fully transparent pixels and pixels that run-length data skips stay uncovered;\n"
    "any other colour must be in the colour table of PALETTE1 (0-127) and PALETTE2 (128-255).\n"
    "A frame with half-transparent pixels (alpha 1 to 254) is refused unless --alpha-threshold\n"
    "is given.\n"
    "--nearest reports per frame what it changed and warns where a fifth or more of the covered\n"
    "pixels changed or a colour lies 64 or more from every entry (--strict refuses then).\n"
    "--frames LIST packs only those frames from the files (LIST: image numbers such as\n"
    "0-7,12,20-) and keeps every other frame of ARCHIVE as sprite2bmp draws it. Where the\n"
    "frames would leave out frames that ARCHIVE has, or skip numbers, nothing is written\n"
    "unless --keep-missing or --drop-missing says what becomes of them. FRAME files named\n"
    "STEM_N must be given in the order of their numbers (--by-position: as given).\n"
    "Exit status: 0 done, 1 failed (ARCHIVE is unchanged), 2 wrong command line.\n";

// Everything the parser knows, for parsing and for the help text alike.
struct Grammar {
  // The parser fills the fields below through the references that the constructor hands it, so a
  // Grammar has to stay in place, neither copied nor moved, until its values have been read.
  OptionParser parser{"bmp2sprite", kUsage, kFooter};
  std::string folder;
  std::string frames;
  std::string sheet;
  std::vector<std::string> operands;
  bool version = false;
  bool quiet = false;
  bool keep_missing = false;
  bool drop_missing = false;
  unsigned alpha_threshold = 0;
  // Four flags write straight into this; the other inputs need checking or converting first and
  // are added by ParsePackCommand.
  PackInputs inputs;

  Grammar() {
    parser.Text("-i,--input", "DIR", folder,
                "Look for STEM_N.bmp in DIR instead of beside ARCHIVE");
    parser.Text("--frames", "LIST", frames,
                "Only these frames from files, the rest kept from ARCHIVE");
    parser.Text("--sheet", "STEM.json", sheet,
                "Pack the frames of this sprite sheet (JSON hash, picture beside it)");
    parser.Flag("--keep-missing", keep_missing,
                "Frames of ARCHIVE that no file gives stay as they are");
    parser.Flag("--drop-missing", drop_missing,
                "Frames of ARCHIVE that no file gives are left out");
    parser.Flag("--by-position", inputs.by_position,
                "Take FRAME files in the order given, whatever their numbers");
    parser.Number("--alpha-threshold", "N", alpha_threshold, 0, kMaxAlphaThreshold,
                  "Alpha below N uncovered, N and up opaque (else 1-254 refused)");
    parser.Flag("--nearest", inputs.nearest,
                "Colours no entry has take the nearest (RGB distance)");
    parser.Flag("--strict", inputs.strict,
                "Refuse what --nearest would only warn about: nothing written");
    parser.Flag("--break-links", inputs.break_links,
                "Replace an ARCHIVE that has other names (hard links) under this name alone");
    parser.Flag("-q,--quiet", quiet, "Only errors and warnings on standard error");
    parser.Flag("--version", version, "Print the version and exit");
    parser.Operands(operands);
    // Options may stand between or after the operands, so what is ARCHIVE, a palette or a FRAME
    // depends only on the order among the operands themselves.
    parser.AllowOptionsAmongOperands();
  }
};

}  // namespace

PackCommand ParsePackCommand(const std::vector<FileName>& arguments) {
  Grammar grammar;
  PackCommand command;
  switch (grammar.parser.Parse(FileNamesToText(arguments), command.error)) {
    case OptionParser::Outcome::kHelp:
      command.action = PackCommand::Action::kHelp;
      return command;
    case OptionParser::Outcome::kError:
      return command;
    case OptionParser::Outcome::kParsed:
      break;
  }
  // Answered before the operands are counted, so that --version works alone.
  if (grammar.version) {
    command.action = PackCommand::Action::kVersion;
    return command;
  }
  const std::vector<std::string>& operands = grammar.operands;
  if (operands.size() < 3) {
    command.error = MissingOperands(operands.size());
    return command;
  }
  for (const std::string& operand : operands) {
    if (operand.empty()) {
      command.error = "ARCHIVE, PALETTE1, PALETTE2 and FRAME must not be empty";
      return command;
    }
  }
  // Given() tells an option with an empty value from one left out, as the field is empty in both
  // cases. Without this test an empty DIR would quietly mean the folder beside ARCHIVE.
  if (grammar.parser.Given("--input") && grammar.folder.empty()) {
    command.error = "--input: DIR is empty";
    return command;
  }
  if (grammar.parser.Given("--sheet") && grammar.sheet.empty()) {
    command.error = "--sheet: STEM.json is empty";
    return command;
  }
  // More than three operands means that at least one FRAME was given, since the first three are
  // the archive and the palettes.
  if (!grammar.sheet.empty() && (operands.size() > 3 || grammar.parser.Given("--input") ||
                                 grammar.parser.Given("--frames"))) {
    command.error =
        "--sheet takes the frames from the sheet: give no FRAME, --input or --frames with it";
    return command;
  }
  if (grammar.keep_missing && grammar.drop_missing) {
    command.error = "--keep-missing and --drop-missing exclude each other: give one";
    return command;
  }
  // Only --drop-missing contradicts --frames; --keep-missing with it merely repeats what it does
  // and is let through.
  if (grammar.drop_missing && grammar.parser.Given("--frames")) {
    command.error = "--frames keeps the other frames of ARCHIVE: give no --drop-missing with it";
    return command;
  }
  // Fewer than three operands were refused above, so exactly three means no FRAME at all.
  if (grammar.parser.Given("--by-position") && operands.size() == 3) {
    command.error = "--by-position orders FRAME files: give them, or leave it out";
    return command;
  }
  if (!grammar.folder.empty() && operands.size() > 3) {
    command.error = "--input finds the frames itself: give no FRAME with it";
    return command;
  }
  // Asked by Given() and not by the text, so that an empty LIST reaches FrameList::Parse instead
  // of counting as no list.
  if (grammar.parser.Given("--frames")) {
    if (operands.size() > 3) {
      command.error = "--frames takes the frames it names from STEM_N files: give no FRAME with it";
      return command;
    }
    std::string error;
    const std::optional<FrameList> frames = FrameList::Parse(grammar.frames, error);
    if (!frames) {
      command.error = "--frames: " + error;
      return command;
    }
    // Kept apart from `inputs.frames`, which holds FRAME files. A list may end openly, as in
    // "20-", and the command line alone cannot say where that stops.
    command.frames = *frames;
  }
  command.action = PackCommand::Action::kPack;
  // Has to come before the assignments below: it replaces the whole of `inputs` and would wipe out
  // anything set earlier.
  command.inputs = grammar.inputs;
  // Copied only when given, so that a typed 0 remains a threshold of 0 while an absent option
  // leaves the default of PackInputs in force.
  if (grammar.parser.Given("--alpha-threshold")) {
    command.inputs.alpha_threshold = static_cast<int>(grammar.alpha_threshold);
  }
  // Both flags at once were refused above, so the order of the tests decides nothing. --frames
  // alone leaves kRefuse here.
  command.inputs.missing = grammar.keep_missing   ? MissingFrames::kKeep
                           : grammar.drop_missing ? MissingFrames::kDrop
                                                  : MissingFrames::kRefuse;
  command.quiet = grammar.quiet;
  command.inputs.archive = FileNameFromText(operands[0]);
  command.inputs.first_palette = FileNameFromText(operands[1]);
  command.inputs.second_palette = FileNameFromText(operands[2]);
  // Operands from the fourth on are frames, in the order typed: six operands give three frames,
  // from places 3, 4 and 5.
  for (std::size_t i = 3; i < operands.size(); ++i) {
    command.inputs.frames.push_back(FileNameFromText(operands[i]));
  }
  // Stays empty without --input, just as the sheet name does without --sheet; CheckPackInputs
  // takes an empty sheet name to mean that there is none.
  command.inputs.input_folder = FileNameFromText(grammar.folder);
  command.inputs.sheet = FileNameFromText(grammar.sheet);
  return command;
}

// A fresh Grammar is enough, since the help depends on the registered options and not on any
// arguments.
std::string PackHelpText() { return Grammar().parser.Help(); }

}  // namespace sprite2bmp
