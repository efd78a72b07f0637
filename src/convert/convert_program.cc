#include "convert/convert_program.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "archive/archive_doubts.h"
#include "archive/palette_file.h"
#include "cli/processors.h"
#include "cli/progress.h"
#include "convert/archive_listing.h"
#include "convert/convert_options.h"
#include "convert/convert_run.h"
#include "convert/shared_inputs.h"
#include "engine/failure_report.h"
#include "engine/image_pipeline.h"
#include "engine/output_name.h"
#include "io/byte_order.h"
#include "io/io_error.h"
#include "io/output_file.h"
#include "io/run_inputs.h"
#include "sheet/sheet_json.h"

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
  /// With --palette-out: true until a conversion has taken on writing the palette file.
  std::atomic<bool>* palette_pending = nullptr;
  /// With options: every file the run reads, none of which it may write.
  const RunInputs* inputs = nullptr;
};

// kUsage: the command line asks for what the archive does not have; nothing written.
enum class Result { kDone, kFailed, kRefused, kUsage };

int ExitCode(Result result) {
  return result == Result::kDone ? 0 : result == Result::kUsage ? 2 : 1;
}

void Refuse(const Run& run, const FileName& archive) {
  run.console.Error(std::string("--strict: ") + QuotedName(archive) +
                    " is not converted; nothing written");
}

// Why the run must not write `outputs`: one is an input of the run, a symbolic link, a folder
// or no file, or, with -n, one exists already (the first such is named). Empty when none is.
std::string OutputsInTheWay(const Run& run, FileSystem& fs, const ConversionInputs& inputs,
                            const std::vector<FileName>& outputs) {
  const FileName* first = nullptr;
  std::size_t found = 0;
  for (const FileName& output : outputs) {
    const OutputObstacle obstacle = CheckOutput(fs, output, *run.inputs, false);
    if (obstacle.kind != OutputObstacle::Kind::kNone) {
      return OutputObstacleText(output, obstacle) + "; nothing written for " +
             QuotedName(inputs.archive) + " (choose another folder with -o, or move " +
             QuotedName(output) + " away first)";
    }
    if (!obstacle.exists || !run.options.no_clobber) continue;
    if (found++ == 0) first = &output;
  }
  if (found == 0) return {};
  return "-n: " + QuotedName(*first) + " exists" +
         (found > 1 ? " (and " + std::to_string(found - 1) + " more of the files to write)" : "") +
         "; nothing written for " + QuotedName(inputs.archive) +
         " (leave out -n to replace them, or choose another folder with -o)";
}

// OutputsInTheWay() of the files the run writes; sheet pages are checked once they are known.
std::string OutputsInTheWay(const Run& run, FileSystem& fs, const ConversionInputs& inputs,
                            const ArchiveIndex& index) {
  const ImageFormat format = run.options.sheet ? ImageFormat::kPng : run.options.format;
  OutputNames names(inputs.archive, run.options.output_folder, ExtensionOf(format));
  std::vector<FileName> outputs;
  if (!run.options.palette_out.empty()) outputs.push_back(run.options.palette_out);
  if (run.options.sheet) {
    if (run.options.max_size == 0)
      outputs.insert(outputs.end(), {names.Whole(".png"), names.Whole(".json")});
  } else if (run.options.animate) {
    outputs.push_back(names.Whole(".png"));
  } else {
    if (format == ImageFormat::kBmp || index.FrameHasPixels()) {
      for (const std::size_t n : run.options.frames.Chosen(index.image_count)) {
        outputs.push_back(names.For(n));
      }
    }
    if (run.options.manifest) outputs.push_back(names.Whole(".json"));
  }
  return OutputsInTheWay(run, fs, inputs, outputs);
}

// Whether `file` is a PNG file whose animation control chunk comes before its image data.
bool IsAnimation(File& file) {
  constexpr std::uint8_t kSignature[] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  std::uint8_t head[8];
  if (file.ReadAt(0, head, 8) != 8 || !std::equal(head, head + 8, kSignature)) return false;
  std::int64_t at = 8;
  for (std::uint8_t chunk[8]; file.ReadAt(at, chunk, 8) == 8;) {
    const std::string_view type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    const std::uint8_t length[4] = {chunk[0], chunk[1], chunk[2], chunk[3]};
    at += std::int64_t{ReadBigEndian32(length)} + 12;  // length, type, data, check
  }
  return false;
}

// --animate and --sheet write one name, STEM.png: neither replaces the other's picture, which
// may have been edited since. Why the run must not write; empty when nothing is in the way.
std::string PictureInTheWay(const Run& run, FileSystem& fs, const ConversionInputs& inputs) {
  const bool sheet = run.options.sheet && run.options.max_size == 0;
  if (!run.options.animate && !sheet) return {};
  const FileName name = OutputNames(inputs.archive, run.options.output_folder).Whole(".png");
  const std::unique_ptr<File> file = fs.OpenForReading(name);
  if (!file || IsAnimation(*file) == run.options.animate) return {};
  const std::string what = run.options.animate ? "animation" : "sheet";
  return "--" + std::string(run.options.animate ? "animate" : "sheet") + ": " + QuotedName(name) +
         (run.options.animate ? " is a picture but no animation (a sprite sheet?)"
                              : " is an animation") +
         "; the " + what + " would replace it; nothing written for " + QuotedName(inputs.archive) +
         " (write the " + what + " into another folder with -o FOLDER, or move " +
         QuotedName(name) + " away first)";
}

// `name` as a shell takes it back: in single quotes unless it holds only plain characters.
std::string ShellWord(const FileName& name) {
  const std::string text = NameForReport(name);
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./:=,+-") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What the run's options ask of one archive's conversion, before the checks are set.
ConversionOptions ConversionOptionsOf(const Run& run) {
  ConversionOptions conversion;
  conversion.bmp_in_place = !run.options.options_given;
  conversion.output_folder = run.options.output_folder;
  conversion.format = run.options.sheet ? ImageFormat::kPng : run.options.format;
  conversion.sheet = run.options.sheet;
  conversion.whole_frames = run.options.whole_frames;
  conversion.indexed = run.options.indexed;
  conversion.manifest = run.options.manifest;
  conversion.frames = run.options.frames;
  conversion.animate = run.options.animate;
  conversion.fps = run.options.fps;
  conversion.scale = static_cast<int>(run.options.scale);
  conversion.processors = run.processors;
  conversion.max_size = static_cast<int>(run.options.max_size);
  if (run.palette_pending != nullptr) {
    // The table is the palettes' alone: one file for the whole run.
    conversion.use_colors = [&run](const ColorTable& colors) {
      if (!run.palette_pending->exchange(false)) return;
      const FileName& name = run.options.palette_out;
      WriteWholeFile(run.fs, name, PaletteFileBytes(colors, *PaletteFileKindOf(name), name));
    };
  }
  return conversion;
}

// Why the archive, once its header and index are read, is not converted: none when it is, an
// empty text when its warnings said why. `usage` is set when the command line asked for what the
// archive lacks.
std::optional<std::string> RefusalOfInputs(const Run& run, FileSystem& fs,
                                           const ConversionInputs& inputs, const InputFacts& facts,
                                           bool& usage) {
  const std::string past =
      run.options.frames.PastTheEnd(facts.archive.index.image_count, QuotedName(inputs.archive));
  if (!past.empty()) {
    usage = true;
    return "--frames: " + past + "; nothing written";
  }
  const bool png_files =
      (run.options.format == ImageFormat::kPng && !run.options.sheet) || run.options.animate;
  const std::vector<std::string> warnings =
      WarningTexts(WarningsAboutInputs(facts, png_files), inputs.Names());
  for (const std::string& warning : warnings) run.console.Warning(warning);
  if (run.options.strict && !warnings.empty()) return "";
  // The classic form converts any file as ever; with options, one that cannot be an archive
  // (a text file a wildcard matched) would give thousands of files.
  const ArchiveIndex& index = facts.archive.index;
  if (run.options.options_given && !run.options.force) {
    const std::string why = NotAnArchive(inputs.archive, index, facts.archive.archive_size, 1);
    if (!why.empty()) return why + "; nothing written (--force converts it anyway)";
  }
  if (run.options.animate && index.image_count == 0) {
    return QuotedName(inputs.archive) + " has no images to animate; nothing written";
  }
  std::string refusal;
  if (run.inputs != nullptr) refusal = OutputsInTheWay(run, fs, inputs, index);
  if (refusal.empty()) refusal = PictureInTheWay(run, fs, inputs);
  if (refusal.empty()) return std::nullopt;
  return refusal;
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
  ConversionOptions conversion = ConversionOptionsOf(run);
  std::string refusal;
  bool usage = false;
  if (run.inputs != nullptr) {
    // Looked at before they are opened: opening a FIFO would wait for ever.
    for (const FileName* input : {&inputs.first_palette, &inputs.second_palette, &inputs.archive}) {
      const std::string text = InputKindText(*input, InputKind(fs, *input));
      if (!text.empty()) {
        run.console.Error(text + "; nothing written for " + QuotedName(inputs.archive));
        return Result::kRefused;
      }
    }
    conversion.check_pages = [&](const std::vector<FileName>& pages) {
      refusal = OutputsInTheWay(run, fs, inputs, pages);
      return refusal.empty();
    };
  }
  conversion.check_inputs = [&](const InputFacts& facts) {
    const std::optional<std::string> why = RefusalOfInputs(run, fs, inputs, facts, usage);
    if (why) refusal = *why;
    return !why;
  };
  if (run.options.indexed) {
    conversion.check_colors = [&](const ColorTable& colors) {
      if (TransparencyOfEntries(colors)) return true;
      run.console.Warning(QuotedName(inputs.archive) +
                          ": the colour table has no magenta entry for the uncovered pixels; "
                          "--indexed writes colour PNG files instead");
      return !run.options.strict;
    };
  }
  try {
    if (!ConvertArchive(inputs, fs, conversion)) {
      if (refusal.empty()) {
        Refuse(run, inputs.archive);
      } else {
        run.console.Error(refusal);
      }
      return usage ? Result::kUsage : Result::kRefused;
    }
  } catch (const IoError& error) {
    run.console.Output(FailureReport(error, run.module_name));
    const bool palette =
        error.name() == inputs.first_palette || error.name() == inputs.second_palette;
    run.console.Error(FailureMessage(error, palette ? "palette" : "archive"));
    return Result::kFailed;
  } catch (const SheetTooLargeError& error) {
    run.console.Error(SheetTooLargeMessage(inputs.archive, error.pixels()));
    return Result::kFailed;
  } catch (const ImageTooLargeError& error) {
    run.console.Error(QuotedName(inputs.archive) + ": " + error.what() + "; no sheet written");
    return Result::kFailed;
  } catch (const std::bad_alloc&) {
    // The file being written is given up as the stack unwinds; those finished stay.
    run.console.Output(OutOfMemoryReport(run.module_name));
    run.console.Error(QuotedName(inputs.archive) + ": out of memory");
    return Result::kFailed;
  }
  return Result::kDone;
}

// ARCHIVE PALETTE1 PALETTE2: missing names are empty, later ones ignored.
int RunClassic(const Run& run) {
  const std::vector<FileName>& operands = run.options.operands;
  if (operands.size() < 3) {
    std::string usage = kUsageLine;
    usage.pop_back();
    usage[0] = 'u';
    run.console.Error(MissingOperands(operands.size()) + "; " + usage);
    // The run fails as ever, with its report on standard output; on standard error the line
    // above says all there is to say.
    Console report_only(
        "sprite2bmp", [&](std::string_view text) { run.console.Output(text); },
        [](std::string_view) {}, false);
    const Run reporting{run.options,        run.fs,        report_only, run.module_name,
                        run.progress_delay, run.processors};
    const ConversionInputs inputs = ConversionInputs::FromCommandLine(CommandLine(operands));
    return ExitCode(ConvertOne(reporting, run.fs, inputs));
  }
  if (operands.size() > 3) {
    std::string ignored;
    bool options = false;
    for (std::size_t i = 3; i < operands.size(); ++i) {
      ignored += ' ';
      ignored += QuotedName(operands[i]);
      options = options || (operands[i].size() > 1 && operands[i][0] == '-');
    }
    // Options after the operands: the same command line with them first.
    std::string corrected = "sprite2bmp";
    for (std::size_t i = 0; i < operands.size(); ++i) {
      corrected += ' ' + ShellWord(operands[(i + 3) % operands.size()]);
    }
    run.console.Warning(std::string("ignored the argument") + (operands.size() > 4 ? "s" : "") +
                        " after PALETTE2:" + ignored +
                        (options ? "; options go before the archive: " + corrected
                                 : "; to convert several archives: sprite2bmp --palettes "
                                   "PALETTE1 PALETTE2 ARCHIVE..."));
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
  return ExitCode(result);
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
  const std::size_t jobs = std::min<std::size_t>(
      run.options.jobs > 0 ? run.options.jobs : UsableProcessorCount(), archives.size());

  SharedInputs shared_inputs(run.fs);
  CountingFileSystem counter(shared_inputs);
  ProgressDisplay progress(run.console, counter, archives.size(), run.progress_delay);
  Run each = run;
  if (jobs > 1) each.processors = 1;
  // The image engine with an archive for an image: a slot per archive, so that a long one never
  // keeps the others from starting, and nothing to read ahead, as each conversion opens its own.
  std::vector<int> codes(archives.size(), 0);
  ImagePipelineShape shape;
  shape.slots = archives.size();
  shape.threaded = jobs > 1;
  shape.workers = jobs > 1 ? jobs - 1 : 0;  // the calling thread converts too
  int exit_code = 0;
  ImageSteps steps;
  steps.read = [](std::size_t, std::size_t) { return true; };
  steps.work = [&](std::size_t n, std::size_t) {
    const ConversionInputs inputs{archives[n], run.options.palettes[0], run.options.palettes[1]};
    codes[n] = ExitCode(ConvertOne(each, counter, inputs));
    progress.ArchiveDone();
  };
  steps.write = [&](std::size_t n, std::size_t) { exit_code = std::max(exit_code, codes[n]); };
  RunImagePipeline(archives.size(), shape, steps);
  return exit_code;
}

// `text` (ending in a line feed) with `indent` before every line but the first, and without its
// last line feed: a value as it stands inside a document.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string indented;
  indented.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos || end + 1 == text.size()) {
      indented.append(text, at, end == std::string::npos ? std::string::npos : end - at);
      break;
    }
    indented.append(text, at, end + 1 - at);
    indented += indent;
    at = end + 1;
  }
  return indented;
}

// --list [--json] ARCHIVE...: opens each archive alone and writes nothing.
int RunList(const Run& run) {
  JsonValue colors;
  if (!run.options.palettes.empty()) {
    try {
      colors = ColorTableJson(ReadPalettes([&](int which) {
                                return OpenInput(run.fs, run.options.palettes[which]);
                              }).colors);
    } catch (const IoError& error) {
      run.console.Error(FailureMessage(error, "palette") + "; nothing listed");
      return 1;
    }
  }
  // The JSON document is written an archive at a time, as the whole would be indented, so that
  // memory holds one archive's listing whatever their number.
  bool first_document = true;
  const auto output_document = [&](const JsonValue& document) {
    run.console.Output(first_document ? "{\n  \"archives\": [\n    " : ",\n    ");
    run.console.Output(Indented(document.Text(), "    "));
    first_document = false;
  };
  bool all_listed = true;
  bool usage = false;
  const bool some = !run.options.frames.All();
  for (const FileName& archive : run.options.operands) {
    try {
      const ArchiveFacts listing = ListArchive(run.fs, archive);
      const std::size_t count = listing.index.image_count;
      const std::string past = run.options.frames.PastTheEnd(count, QuotedName(archive));
      if (!past.empty()) {
        run.console.Error("--frames: " + past);
        usage = true;
        continue;
      }
      const std::vector<std::size_t> chosen = run.options.frames.Chosen(count);
      if (run.options.json) {
        output_document(ListingJson(archive, listing, {}, some ? &chosen : nullptr));
      } else {
        if (&archive != &run.options.operands.front()) run.console.Output("\n");
        run.console.Output(ListingText(archive, listing, some ? &chosen : nullptr));
      }
    } catch (const IoError& error) {
      all_listed = false;
      run.console.Error(FailureMessage(error, "archive"));
      if (run.options.json) {
        output_document(JsonValue::Object()
                            .Set("archive", FileNameToUtf8(archive))
                            .Set("error", error.cause()));
      }
    }
  }
  if (run.options.json) {
    run.console.Output(first_document ? "{\n  \"archives\": []" : "\n  ]");
    if (!run.options.palettes.empty()) {
      run.console.Output(",\n  \"colors\": " + Indented(colors.Text(), "  "));
    }
    run.console.Output("\n}\n");
  }
  return usage ? 2 : all_listed ? 0 : 1;
}

int Sprite2bmp(const std::vector<FileName>& arguments, FileSystem& fs, Console& console,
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
  Run run{parsed.options, fs, console, module_name, progress_delay};
  RunInputs run_inputs;
  if (parsed.options.options_given && !parsed.options.list) {
    // The inputs: ARCHIVE PALETTE1 PALETTE2, or the palettes and every archive.
    const std::vector<FileName>& operands = parsed.options.operands;
    run_inputs = RunInputs(&fs, parsed.options.palettes);
    const bool classic = parsed.options.palettes.empty();
    for (std::size_t i = 0; i < operands.size() && (!classic || i < 3); ++i) {
      run_inputs.Add(&fs, operands[i]);
    }
    run.inputs = &run_inputs;
  }
  std::atomic<bool> palette_pending{true};
  if (!parsed.options.palette_out.empty()) run.palette_pending = &palette_pending;
  if (parsed.options.list) return RunList(run);
  if (!parsed.options.palettes.empty()) return RunMany(run);
  return RunClassic(run);
}

}  // namespace

// Out of memory outside a conversion (the listing, the command line), the run ends as any
// failed run.
int RunSprite2bmp(const std::vector<FileName>& arguments, FileSystem& fs, Console& console,
                  const std::string& module_name, std::chrono::milliseconds progress_delay) {
  try {
    return Sprite2bmp(arguments, fs, console, module_name, progress_delay);
  } catch (const std::bad_alloc&) {
    console.Output(OutOfMemoryReport(module_name));
    console.Error("out of memory");
    return 1;
  }
}

}  // namespace sprite2bmp
