// bmp2sprite's command line, read with CLI11 (Debian: libcli11-dev) directly; sprite2bmp's goes
// through OptionParser.
#include "pack/pack_options.h"

#include <CLI/CLI.hpp>

namespace sprite2bmp {
namespace {

constexpr const char kFooter[] =
    "Packs the frames into ARCHIVE, which sprite2bmp converts back into exactly these frames.\n"
    "Without FRAME arguments it takes the files that sprite2bmp writes for ARCHIVE: STEM_0.bmp,\n"
    "STEM_1.bmp, ... (STEM_N.png where no BMP of that number exists). A frame is a BMP of 24 or\n"
    "32 bits or a PNG. Magenta (FF00FF) and fully transparent pixels stay uncovered; any other\n"
    "colour must be in the colour table of PALETTE1 (0-127) and PALETTE2 (128-255).\n"
    "Exit status: 0 done, 1 failed (ARCHIVE is unchanged), 2 wrong command line.\n";

PackCommand UsageError(const std::string& message) {
  PackCommand command;
  command.action = PackCommand::Action::kUsageError;
  command.text = message + "\n";
  return command;
}

}  // namespace

PackCommand ParsePackCommand(const std::vector<FileName>& arguments, const std::string& version) {
  CLI::App app("", "bmp2sprite");
  app.footer(kFooter);
  std::string archive;
  std::string first_palette;
  std::string second_palette;
  std::vector<std::string> frames;
  std::string folder;
  bool nearest = false;
  app.add_option("ARCHIVE", archive, "the archive to write; replaced only once complete")
      ->required()
      ->type_name("FILE");
  app.add_option("PALETTE1", first_palette, "the palette file of colours 0 to 127")
      ->required()
      ->type_name("FILE");
  app.add_option("PALETTE2", second_palette, "the palette file of colours 128 to 255")
      ->required()
      ->type_name("FILE");
  app.add_option("FRAME", frames, "the frames in image order (BMP or PNG)")->type_name("FILE");
  app.add_option("-i,--input", folder, "look for STEM_N.bmp in DIR instead of beside ARCHIVE")
      ->type_name("DIR");
  app.add_flag("--nearest", nearest, "colours no entry has take the nearest (RGB distance)");
  app.set_version_flag("--version", "bmp2sprite " + version);

  // CLI11 takes the arguments last first.
  std::vector<std::string> texts;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
    texts.push_back(FileNameToText(*it));
  }
  PackCommand command;
  try {
    app.parse(texts);
  } catch (const CLI::CallForHelp&) {
    command.action = PackCommand::Action::kHelp;
    command.text = app.help();
    return command;
  } catch (const CLI::CallForVersion& call) {
    command.action = PackCommand::Action::kVersion;
    command.text = std::string(call.what()) + "\n";
    return command;
  } catch (const CLI::ParseError& error) {
    return UsageError(error.what());
  }

  if (archive.empty() || first_palette.empty() || second_palette.empty()) {
    return UsageError("ARCHIVE, PALETTE1 and PALETTE2 must not be empty");
  }
  if (app.count("--input") > 0 && folder.empty()) return UsageError("--input: DIR is empty");
  if (!folder.empty() && !frames.empty()) {
    return UsageError("--input finds the frames itself: give no FRAME with it");
  }
  command.action = PackCommand::Action::kPack;
  command.inputs.archive = FileNameFromText(archive);
  command.inputs.first_palette = FileNameFromText(first_palette);
  command.inputs.second_palette = FileNameFromText(second_palette);
  for (const std::string& frame : frames) {
    if (frame.empty()) return UsageError("a FRAME must not be empty");
    command.inputs.frames.push_back(FileNameFromText(frame));
  }
  command.inputs.input_folder = FileNameFromText(folder);
  command.inputs.nearest = nearest;
  return command;
}

}  // namespace sprite2bmp
