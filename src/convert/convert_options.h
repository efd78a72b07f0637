// sprite2bmp's command line: the options, which come before the operands, and what they mean.
#pragma once

#include <string>
#include <vector>

#include "cli/frame_list.h"
#include "image/image_format.h"
#include "image/png_encoder.h"
#include "io/file_name.h"

namespace sprite2bmp {

struct ProgramOptions {
  FileName output_folder;                  // -o, --output; empty: next to each archive
  std::vector<FileName> palettes;          // --palettes: none, or two
  unsigned jobs = 0;                       // -j, --jobs; 0: one per usable processor
  bool list = false;                       // -l, --list
  bool json = false;                       // --json
  bool strict = false;                     // --strict
  bool quiet = false;                      // -q, --quiet
  ImageFormat format = ImageFormat::kBmp;  // -f, --format
  bool sheet = false;                      // --sheet
  bool whole_frames = false;               // --whole-frames
  bool indexed = false;                    // --indexed
  unsigned max_size = 0;                   // --max-size; 0: one sheet of any size
  bool manifest = false;                   // --manifest
  bool no_clobber = false;                 // -n, --no-clobber
  bool force = false;                      // --force
  FrameList frames;                        // --frames; by default every image
  bool animate = false;                    // --animate
  unsigned fps = kDefaultAnimationFps;     // --fps
  unsigned scale = 1;                      // --scale
  FileName palette_out;                    // --palette-out; empty: none
  /// Whether any option was given: the classic form ARCHIVE PALETTE1 PALETTE2 has none.
  bool options_given = false;
  /// ARCHIVE PALETTE1 PALETTE2 [ignored...] in the classic form; the archives with --palettes
  /// or --list.
  std::vector<FileName> operands;
};

struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kVersion, kUsageError };
  Outcome outcome = Outcome::kRun;
  ProgramOptions options;
  std::string error;  // for kUsageError: what is wrong, without the program's name
};

/// Parses the arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<FileName>& arguments);

/// The text of --help.
std::string HelpText();

/// The line of usage shown after a usage error, ending in a line feed.
extern const char kUsageLine[];

}  // namespace sprite2bmp
