// The only file that sees CLI11 (Debian: libcli11-dev).
#include "app/pack_options.h"

#include <CLI/CLI.hpp>
#include <cstdint>

namespace sprite2bmp {
namespace {

constexpr const char kFooter[] =
    "Packs the frames into ARCHIVE, which sprite2bmp converts back into exactly these frames.\n"
    "Without FRAME arguments it takes the files that sprite2bmp writes for ARCHIVE: STEM_0.bmp,\n"
    "STEM_1.bmp, ... (STEM_N.png where no BMP of that number exists). A frame is a BMP of 24 or\n"
    "32 bits or a PNG. Magenta (FF00FF) and fully transparent pixels stay uncovered; any other\n"
    "colour must be in the colour table of PALETTE1 (0-127) and PALETTE2 (128-255).\n"
    "Exit status: 0 done, 1 failed (ARCHIVE is unchanged), 2 wrong command line.\n";

#ifdef _WIN32
// CLI11 reads char strings. Names are UTF-16 here and may hold unpaired surrogates, so they
// travel as generalised UTF-8, which keeps every code unit and leaves ASCII as it is.
std::string ToText(const FileName& name) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t c = name[i];
    // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 10000 + (3D
    // << 10) + 200 = 1F600, all hexadecimal. The ++i consumes the low half. A surrogate without
    // its partner stays in c and takes the three-byte form below, so ToName() can restore it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // The four bytes carry 3, 6, 6 and 6 bits: 1F600 becomes F0 9F 98 80.
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The inverse of ToText(), for the pieces CLI11 hands back: whole arguments or their parts
// after an ASCII "=".
FileName ToName(const std::string& text) {
  FileName name;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length of the sequence, and the mask 7F >> length strips its
    // length bits: E2 means three bytes and leaves the value 2.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The bound on i + k stops a sequence cut short by the end of the text from reading past it.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // Splits the code point into its surrogate pair again: 1F600 - 10000 = F600, whose upper bits
    // 3D and lower ten bits 200 give D83D DE00.
    if (c >= 0x10000) {
      name += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      name += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      name += static_cast<wchar_t>(c);
    }
  }
  return name;
}
#else
std::string ToText(const FileName& name) { return name; }
FileName ToName(const std::string& text) { return text; }
#endif

PackCommand UsageError(const std::string& message) {
  PackCommand command;
  command.action = PackCommand::Action::kUsageError;
  command.text = message + "\n";
  return command;
}

}  // namespace

// Declares the options, lets CLI11 parse, then checks the rules CLI11 was not told about. The
// action decides what the caller may use: `text` for help, version and usage errors, `inputs` for
// kPack.
PackCommand ParsePackCommand(const std::vector<FileName>& arguments, const std::string& version) {
  CLI::App app("", "bmp2sprite");
  app.footer(kFooter);
  // CLI11 keeps references to these locals and fills them during parse(), so they must outlive
  // that call.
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
  // Positional arguments are filled in the order they are added, so FRAME has to follow the three
  // files; it takes all that remain.
  app.add_option("FRAME", frames, "the frames in image order (BMP or PNG)")->type_name("FILE");
  app.add_option("-i,--input", folder, "look for STEM_N.bmp in DIR instead of beside ARCHIVE")
      ->type_name("DIR");
  app.add_flag("--nearest", nearest, "colours no entry has take the nearest (RGB distance)");
  app.set_version_flag("--version", "bmp2sprite " + version);

  // CLI11 takes the arguments last first.
  std::vector<std::string> texts;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) texts.push_back(ToText(*it));
  PackCommand command;
  // Help and version requests arrive as exceptions derived from ParseError. Their handlers must
  // stand before the general one, or both would be reported as usage errors.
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

  // required() asks only that an argument is present; one that is present but empty is refused
  // here.
  if (archive.empty() || first_palette.empty() || second_palette.empty()) {
    return UsageError("ARCHIVE, PALETTE1 and PALETTE2 must not be empty");
  }
  // `folder` is also empty when --input is absent, so count() tells the two cases apart. Without
  // this check an empty DIR would silently mean the archive's own folder.
  if (app.count("--input") > 0 && folder.empty()) return UsageError("--input: DIR is empty");
  if (!folder.empty() && !frames.empty()) {
    return UsageError("--input finds the frames itself: give no FRAME with it");
  }
  command.action = PackCommand::Action::kPack;
  command.inputs.archive = ToName(archive);
  command.inputs.first_palette = ToName(first_palette);
  command.inputs.second_palette = ToName(second_palette);
  for (const std::string& frame : frames) {
    // UsageError() builds a fresh command, so the inputs collected so far are dropped.
    if (frame.empty()) return UsageError("a FRAME must not be empty");
    command.inputs.frames.push_back(ToName(frame));
  }
  command.inputs.input_folder = ToName(folder);
  command.inputs.nearest = nearest;
  return command;
}

}  // namespace sprite2bmp
