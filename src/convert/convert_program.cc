#include "convert/convert_program.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/failure_report.h"
#include "cli/output_name.h"
#include "cli/progress.h"
#include "convert/archive_listing.h"
#include "convert/convert_options.h"
#include "convert/convert_run.h"
#include "convert/shared_inputs.h"
#include "io/io_error.h"

namespace sprite2bmp {
namespace {

// Everything one run shares among its archives.
struct Run {
  const ProgramOptions& options;
  FileSystem& fs;
  Console& console;
  const std::string& module_name;
  std::chrono::milliseconds progress_delay;
  /// Processors each conversion may use; 0: all. Archives converted at once take one each.
  std::size_t processors = 0;
};

enum class Result { kDone, kFailed, kRefused };

void Refuse(const Run& run, const FileName& archive) {
  run.console.Error(std::string("--strict: ") + QuotedName(archive) +
                    " is not converted; nothing written");
}

// One archive, exactly as the classic run converts it, with the warnings and messages around.
Result ConvertOne(const Run& run, FileSystem& fs, const ConversionInputs& inputs) {
  const std::vector<std::string> name_warnings =
      WarningTexts(WarningsAboutNames(inputs.Names()), inputs.Names());
  for (const std::string& warning : name_warnings) run.console.Warning(warning);
  if (run.options.strict && !name_warnings.empty()) {
    Refuse(run, inputs.archive);
    return Result::kRefused;
  }
  ConversionOptions conversion;
  conversion.output_folder = run.options.output_folder;
  conversion.format = run.options.png || run.options.sheet ? ImageFormat::kPng : ImageFormat::kBmp;
  conversion.sheet = run.options.sheet;
  conversion.manifest = run.options.manifest;
  conversion.processors = run.processors;
  conversion.check_inputs = [&](const InputFacts& facts) {
    const bool png_files = run.options.png && !run.options.sheet;
    const std::vector<std::string> warnings =
        WarningTexts(WarningsAboutInputs(facts, png_files), inputs.Names());
    for (const std::string& warning : warnings) run.console.Warning(warning);
    return !run.options.strict || warnings.empty();
  };
  try {
    if (!ConvertArchive(inputs, fs, conversion)) {
      Refuse(run, inputs.archive);
      return Result::kRefused;
    }
  } catch (const IoError& error) {
    run.console.Output(FailureReport(error, run.module_name));
    const bool palette =
        error.name() == inputs.first_palette || error.name() == inputs.second_palette;
    run.console.Error(FailureMessage(error, palette ? "palette" : "archive"));
    return Result::kFailed;
  } catch (const SheetTooLarge& error) {
    run.console.Error(QuotedName(inputs.archive) + ": " + error.what() + "; no sheet written");
    return Result::kFailed;
  }
  return Result::kDone;
}

// ARCHIVE PALETTE1 PALETTE2: missing names are empty, later ones ignored.
int RunClassic(const Run& run) {
  const std::vector<FileName>& operands = run.options.operands;
  if (operands.size() < 3) {
    const char* const missing[] = {"ARCHIVE, PALETTE1 and PALETTE2", "PALETTE1 and PALETTE2",
                                   "PALETTE2"};
    run.console.Error(std::string("missing ") + missing[operands.size()]);
    run.console.ErrorText(kUsageLine);
  } else if (operands.size() > 3) {
    std::string ignored;
    for (std::size_t i = 3; i < operands.size(); ++i) {
      ignored += ' ';
      ignored += QuotedName(operands[i]);
    }
    run.console.Warning(std::string("ignored the argument") + (operands.size() > 4 ? "s" : "") +
                        " after PALETTE2:" + ignored +
                        "; to convert several archives: sprite2bmp --palettes PALETTE1 "
                        "PALETTE2 ARCHIVE...");
    if (run.options.strict) {
      run.console.Error("--strict: nothing converted");
      return 1;
    }
  }
  CountingFileSystem counter(run.fs);
  ProgressDisplay progress(run.console, counter, 1, run.progress_delay);
  const ConversionInputs inputs = ConversionInputs::FromCommandLine(CommandLine(operands));
  const Result result = ConvertOne(run, counter, inputs);
  progress.ArchiveDone();
  return result == Result::kDone ? 0 : 1;
}

// --palettes PALETTE1 PALETTE2 ARCHIVE...: each archive on its own, up to `jobs` at once.
int RunMany(const Run& run) {
  const std::vector<FileName>& archives = run.options.operands;
  std::map<std::filesystem::path, const FileName*> stems;
  for (const FileName& archive : archives) {
    FileName stem_name = OutputNames(archive, run.options.output_folder).Stem();
#ifdef _WIN32
    // Names that differ only in case name the same file on Windows.
    for (wchar_t& c : stem_name) c = static_cast<wchar_t>(std::towlower(c));
#endif
    const std::filesystem::path stem = std::filesystem::path(stem_name).lexically_normal();
    const auto [seen, added] = stems.emplace(stem, &archive);
    if (!added) {
      run.console.Error(QuotedName(*seen->second) + " and " + QuotedName(archive) +
                        " would write the same files, " +
                        QuotedName(OutputNames(archive, run.options.output_folder).For(0)) +
                        " and on; nothing converted");
      return 2;
    }
  }
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs =
      std::min<std::size_t>(run.options.jobs > 0 ? run.options.jobs : cores, archives.size());

  SharedInputs shared_inputs(run.fs);
  CountingFileSystem counter(shared_inputs);
  ProgressDisplay progress(run.console, counter, archives.size(), run.progress_delay);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> all_done{true};
  Run each = run;
  if (jobs > 1) each.processors = 1;
  auto convert = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < archives.size();) {
      const ConversionInputs inputs{archives[i], run.options.palettes[0], run.options.palettes[1]};
      if (ConvertOne(each, counter, inputs) != Result::kDone) all_done = false;
      progress.ArchiveDone();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t j = 1; j < jobs; ++j) helpers.emplace_back(convert);
  convert();
  for (std::thread& helper : helpers) helper.join();
  return all_done ? 0 : 1;
}

// --list [--json] ARCHIVE...: opens each archive alone and writes nothing.
int RunList(const Run& run) {
  JsonValue documents = JsonValue::Array();
  bool all_listed = true;
  for (const FileName& archive : run.options.operands) {
    try {
      const ArchiveFacts listing = ListArchive(run.fs, archive);
      if (run.options.json) {
        documents.Append(ListingJson(archive, listing));
      } else {
        if (&archive != &run.options.operands.front()) run.console.Output("\n");
        run.console.Output(ListingText(archive, listing));
      }
    } catch (const IoError& error) {
      all_listed = false;
      run.console.Error(FailureMessage(error, "archive"));
      if (run.options.json) {
        documents.Append(JsonValue::Object()
                             .Set("archive", FileNameToUtf8(archive))
                             .Set("error", error.cause()));
      }
    }
  }
  if (run.options.json) {
    run.console.Output(JsonValue::Object().Set("archives", std::move(documents)).Text());
  }
  return all_listed ? 0 : 1;
}

}  // namespace

int RunSprite2bmp(const std::vector<FileName>& arguments, FileSystem& fs, Console& console,
                  const std::string& module_name, std::chrono::milliseconds progress_delay) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kHelp:
      console.Output(HelpText());
      return 0;
    case ParsedCommandLine::Outcome::kVersion:
      console.Output("sprite2bmp " SPRITE2BMP_VERSION "\n");
      return 0;
    case ParsedCommandLine::Outcome::kUsageError:
      console.Error(parsed.error);
      console.ErrorText(kUsageLine);
      return 2;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  console.SetQuiet(parsed.options.quiet);
  const Run run{parsed.options, fs, console, module_name, progress_delay};
  if (parsed.options.list) return RunList(run);
  if (!parsed.options.palettes.empty()) return RunMany(run);
  return RunClassic(run);
}

}  // namespace sprite2bmp
