/*
 * Runs one packing command from its arguments to its exit code. The parsed command either ends at
 * once with text and a code, or goes on to take the archive's lock, check the inputs, settle the
 * --frames choice against the archive's frame count, and pack. Each of these steps relies on the
 * one before, and a refusal in one ends the run before the next. Faults thrown while packing are
 * turned into console lines and exit code 1 here.
 */
#include "pack/pack_program.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "io/file_name.h"
#include "io/io_error.h"
#include "pack/pack_checks.h"
#include "pack/pack_options.h"
#include "pack/pack_run.h"

namespace sprite2bmp {

namespace {

// The cause is matched as a whole string, so a lock held elsewhere gets the "try again" advice
// only with exactly this wording. Any other cause is appended to the general message, and an empty
// one is left out with its colon.
std::string LockRefusal(const FileName& archive, const FileName& lock_name,
                        const std::string& cause) {
  if (cause == "held by another program") {
    return "another run is packing " + QuotedName(archive) + " (it holds " + QuotedName(lock_name) +
           "); nothing written (try again once it has ended)";
  }
  return "cannot create the lock file " + QuotedName(lock_name) +
         (cause.empty() ? std::string() : ": " + cause) + "; nothing written";
}

int Pack(const std::vector<FileName>& arguments, FileSystem& fs, Console& console);

}  // namespace

// Out of memory anywhere, the run ends as any failed run: its outputs' temporary files are
// removed as the stack unwinds, and the archive is as it was.
int RunBmp2sprite(const std::vector<FileName>& arguments, FileSystem& fs, Console& console) {
  try {
    return Pack(arguments, fs, console);
  } catch (const std::bad_alloc&) {
    console.Error("out of memory; nothing written");
    return 1;
  }
}

namespace {

int Pack(const std::vector<FileName>& arguments, FileSystem& fs, Console& console) {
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
  // Held from before the archive is read until it is replaced, so that two runs into one
  // archive do not each replace it with what they read before the other wrote.
  FileName lock_name;
  const std::unique_ptr<HeldLock> lock = fs.Lock(command.inputs.archive, lock_name);
  if (!lock) {
    // Fetched before anything else uses the file system, since it describes the latest failure.
    const std::string cause = fs.LastFailureCause();
    console.Error(LockRefusal(command.inputs.archive, lock_name, cause));
    return 1;
  }
  const PackCheck check = CheckPackInputs(command.inputs, fs);
  if (!check.refusal.empty()) {
    console.Error(check.refusal);
    return 1;
  }
  // A copy, because the parsed command is const and chosen_frames can be filled in only now.
  PackInputs inputs = command.inputs;
  if (!command.frames.All()) {
    const std::string archive = QuotedName(inputs.archive);
    if (!check.replaced) {
      console.Error("--frames keeps the other frames of " + archive +
                    ", which is missing or empty; nothing written (to pack every frame: "
                    "bmp2sprite " +
                    (inputs.input_folder.empty() ? "" : "-i DIR ") + "ARCHIVE PALETTE1 PALETTE2)");
      return 1;
    }
    // The frame numbers can be judged only against the old archive's count, so this fault of the
    // command line shows after the lock and the checks, yet still returns 2.
    const std::string past = command.frames.PastTheEnd(check.replaced->frames, archive);
    if (!past.empty()) {
      console.Error("--frames: " + past + "; nothing written");
      console.ErrorText("Try 'bmp2sprite --help'.\n");
      return 2;
    }
    inputs.chosen_frames = command.frames.Chosen(check.replaced->frames);
  }
  try {
    const PackSummary summary = PackArchive(inputs, fs);
    for (const NearestChange& change : summary.nearest_changes) {
      // A large change is reported even with -q; a small one is only a note that -q silences.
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
    if (!command.quiet && !summary.missing.empty()) {
      console.Error(MissingLine(command.inputs, summary));
    }
    if (!command.quiet) console.Error(PackedLine(command.inputs.archive, summary, check.replaced));
  } catch (const PackError& error) {
    // One line a fault: a run names every frame whose colours no entry has.
    const std::string_view text = error.what();
    // With "a\nb" the passes print "a" from 0 to 1 and "b" from 2 to 3, then stop at 4. Without a
    // line end, find() gives npos, which min() cuts to the text's size.
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      console.Error(std::string(text.substr(at, end - at)));
      at = end + 1;
    }
    return 1;
  } catch (const IoError& error) {
    console.Error(PackIoFailureMessage(error, inputs));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace sprite2bmp
