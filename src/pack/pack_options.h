// bmp2sprite's command line: [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]
#pragma once

#include <string>
#include <vector>

#include "cli/frame_list.h"
#include "io/file_name.h"
#include "pack/pack_run.h"

namespace sprite2bmp {

struct PackCommand {
  enum class Action { kPack, kHelp, kVersion, kUsageError };
  Action action = Action::kUsageError;
  PackInputs inputs;
  /// --frames: the frames taken from files, the others from ARCHIVE as it is; the run sets
  /// inputs.chosen_frames once it knows the archive's count.
  FrameList frames;
  bool quiet = false;  // -q: no line on success
  /// With kUsageError: what is wrong with the command line, in one line without its end.
  std::string error;
};

/// Reads the arguments after the program's name.
PackCommand ParsePackCommand(const std::vector<FileName>& arguments);

/// What --help prints.
std::string PackHelpText();

}  // namespace sprite2bmp
