// bmp2sprite [OPTIONS] ARCHIVE PALETTE1 PALETTE2 [FRAME...]: packs frames into an archive.
#include <string>

#include "cli/process.h"
#include "io/file_system.h"
#include "pack/pack_options.h"
#include "pack/pack_run.h"

int main(int argc, char** argv) {
  using namespace sprite2bmp;
  const PackCommand command = ParsePackCommand(ProgramArguments(argc, argv), SPRITE2BMP_VERSION);
  switch (command.action) {
    case PackCommand::Action::kHelp:
    case PackCommand::Action::kVersion:
      WriteStandardOutput(command.text);
      return 0;
    case PackCommand::Action::kUsageError:
      WriteStandardError("bmp2sprite: " + command.text + "Try 'bmp2sprite --help'.\n");
      return 2;
    case PackCommand::Action::kPack:
      break;
  }
  try {
    const PackSummary summary = PackArchive(command.inputs, RealFileSystem());
    if (command.inputs.nearest) {
      const std::size_t changed = summary.changed_pixels;
      WriteStandardError("bmp2sprite: --nearest changed " + std::to_string(changed) +
                         (changed == 1 ? " pixel\n" : " pixels\n"));
    }
  } catch (const PackError& error) {
    WriteStandardError(std::string("bmp2sprite: ") + error.what() + "\n");
    return 1;
  }
  return 0;
}
