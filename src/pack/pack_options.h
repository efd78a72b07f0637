// bmp2sprite's command line: [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]
#pragma once

#include <string>
#include <vector>

#include "io/file_name.h"
#include "pack/pack_run.h"

namespace sprite2bmp {

struct PackCommand {
  enum class Action { kPack, kHelp, kVersion, kUsageError };
  Action action = Action::kUsageError;
  PackInputs inputs;
  /// The help or version text, or what is wrong with the command line; each ends in a line end.
  std::string text;
};

/// Reads the arguments after the program's name. `version` is shown by --version.
PackCommand ParsePackCommand(const std::vector<FileName>& arguments, const std::string& version);

}  // namespace sprite2bmp
