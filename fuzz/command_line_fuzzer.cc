// Fuzz target: sprite2bmp's option grammar over any arguments (the input split at each zero
// byte). Whatever the arguments, the parse ends in one outcome that holds together: the
// operands are the arguments' tail, the palettes come in a pair, a usage error says why, the
// images --frames chooses come once each in ascending order.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert_options.h"
#include "fuzz_support.h"
#include "image/pixel_scale.h"

namespace sprite2bmp::fuzz {
namespace {

constexpr const char kFuzzTarget[] = "command_line_fuzzer";

void Run(const std::uint8_t* data, std::size_t size) {
  // Starting with one argument makes n zero bytes give n + 1 arguments: the bytes a, 0, 0, b
  // become "a", "" and "b". An empty input would leave one empty argument, so it is cleared below
  // to test a command line with none.
  std::vector<FileName> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<FileNameChar>(data[i]);
    }
  }
  if (size == 0) arguments.clear();

  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  const ProgramOptions& options = parsed.options;
  // Only kRun goes on to the checks below; for the other outcomes the options are not examined.
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kUsageError:
      CHECK(!parsed.error.empty(), "a usage error without a reason");
      return;
    case ParsedCommandLine::Outcome::kHelp:
    case ParsedCommandLine::Outcome::kVersion:
      return;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  const std::vector<FileName>& operands = options.operands;
  // Must come before the subtraction, which would wrap around if there were more operands than
  // arguments. With 5 arguments and 2 operands, `first` is 3.
  CHECK(operands.size() <= arguments.size(), "more operands than arguments");
  const std::size_t first = arguments.size() - operands.size();
  for (std::size_t i = 0; i < operands.size(); ++i) {
    CHECK(operands[i] == arguments[first + i], "the operands are not the arguments' tail");
  }
  CHECK(options.palettes.empty() || options.palettes.size() == 2, "not two palettes");
  CHECK(options.jobs <= 1024, "jobs out of range");
  CHECK(!options.json || options.list, "--json without --list");
  CHECK(!options.list || (options.palettes.empty() && options.output_folder.empty()),
        "--list with --palettes or --output");
  // An operand is required only with --list or --palettes; without either, a run with no operands
  // passes.
  CHECK(!(options.list || !options.palettes.empty()) || !operands.empty(), "no archive given");
  CHECK(options.fps >= kMinAnimationFps && options.fps <= kMaxAnimationFps, "--fps out of range");
  CHECK(options.scale >= 1 && options.scale <= unsigned{kMaxScale}, "--scale out of range");
  const bool png = options.format == ImageFormat::kPng;
  CHECK(!options.animate || !(options.sheet || options.manifest || options.list || png),
        "--animate with another form");
  CHECK(options.scale == 1 || png || options.sheet || options.animate, "--scale on BMP files");
  CHECK(options.scale == 1 || !options.manifest, "--scale with --manifest");
  // The argument is a count of images, so the + 1 keeps the number kLargestImage itself in range.
  const std::vector<std::size_t> chosen = options.frames.Chosen(FrameList::kLargestImage + 1);
  // Finds the first neighbours where the left is not smaller, so both 3, 3 and 5, 2 fail, while an
  // empty list passes. The binary search below relies on this order.
  CHECK(std::adjacent_find(chosen.begin(), chosen.end(), std::greater_equal<>()) == chosen.end(),
        "the images chosen are not ascending, once each");
  if (!options.frames.All()) {
    // Largest is dereferenced only when the list does not stand for all images.
    const std::size_t largest = *options.frames.Largest();
    CHECK(std::binary_search(chosen.begin(), chosen.end(), largest),
          "the largest number named is not chosen");
    // Images count from 0: if the largest number is 7, an archive of 8 images must give no message
    // and one of 7 must give one.
    CHECK(options.frames.PastTheEnd(largest + 1, "a").empty() &&
              !options.frames.PastTheEnd(largest, "a").empty(),
          "an archive of the largest number's images is not refused, or one more is");
  }
}

}  // namespace
}  // namespace sprite2bmp::fuzz

// libFuzzer calls this once per input. The result is 0 whatever the parse decides, so a broken
// rule shows only through CHECK.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sprite2bmp::fuzz::Run(data, size);
  return 0;
}
