#include "pack/pack_program.h"

#include <string>

#include "io/io_error.h"
#include "pack/pack_checks.h"
#include "pack/pack_options.h"
#include "pack/pack_run.h"

namespace sprite2bmp {

int RunBmp2sprite(const std::vector<FileName>& arguments, FileSystem& fs, Console& console) {
  const PackCommand command = ParsePackCommand(arguments);
  switch (command.action) {
    case PackCommand::Action::kHelp:
      console.Output(PackHelpText());
      return 0;
    case PackCommand::Action::kVersion:
      console.Output("bmp2sprite " SPRITE2BMP_VERSION "\n");
      return 0;
    case PackCommand::Action::kUsageError:
      console.Error(command.error);
      console.ErrorText("Try 'bmp2sprite --help'.\n");
      return 2;
    case PackCommand::Action::kPack:
      break;
  }
  const PackCheck check = CheckPackInputs(command.inputs, fs);
  if (!check.refusal.empty()) {
    console.Error(check.refusal);
    return 1;
  }
  try {
    const PackSummary summary = PackArchive(command.inputs, fs);
    for (const NearestChange& change : summary.nearest_changes) {
      if (change.Large()) {
        console.Warning(change.Text());
      } else if (!command.quiet) {
        console.Error(change.Text());
      }
    }
    if (command.inputs.nearest && !command.quiet) {
      const std::size_t changed = summary.changed_pixels;
      console.Error("--nearest changed " + std::to_string(changed) +
                    (changed == 1 ? " pixel" : " pixels"));
    }
    if (!command.quiet) console.Error(PackedLine(command.inputs.archive, summary, check.replaced));
  } catch (const PackError& error) {
    console.Error(error.what());
    return 1;
  } catch (const IoError& error) {
    console.Error(PackIoFailureMessage(error, command.inputs));
    return 1;
  }
  return 0;
}

}  // namespace sprite2bmp
