/*
 * Checks how command lines become settings, by calling the parsers alone. ParseCommandLine turns a
 * list of names into an outcome, the options with their operands, and an error text for a usage
 * error; ParsePackCommand does the same job for packing. The tests fix where options end, what
 * each one stores, which combinations are refused, and that file names come through unchanged.
 */
#include "convert/convert_options.h"

#include <gtest/gtest.h>

#include "pack/pack_options.h"
#include "support/file_names.h"

namespace sprite2bmp {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// FileName holds wide characters on Windows and bytes elsewhere, so the tests write plain ASCII
// literals and convert them here.
std::vector<FileName> Arguments(std::initializer_list<const char*> texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  return arguments;
}

// The first argument that is not an option ends the options, and what follows is kept as operands
// even when it starts with a dash. A leading "--" is dropped and allows an archive name such as
// -a.dat.
TEST(ProgramOptionsTest, OptionsComeBeforeTheOperandsOnly) {
  struct Case {
    const char* what;
    std::vector<FileName> arguments;
    std::vector<FileName> operands;
  };
  const Case cases[] = {
      {"classic", Arguments({"a.dat", "p1", "p2"}), Arguments({"a.dat", "p1", "p2"})},
      {"missing ones stay missing", Arguments({"a.dat"}), Arguments({"a.dat"})},
      {"later ones are kept for the warning", Arguments({"a", "b", "c", "d"}),
       Arguments({"a", "b", "c", "d"})},
      {"after the archive, options are names", Arguments({"a.dat", "-o", "--list", "-q"}),
       Arguments({"a.dat", "-o", "--list", "-q"})},
      {"-- ends the options", Arguments({"-q", "--", "-a.dat", "p", "p"}),
       Arguments({"-a.dat", "p", "p"})},
      {"an empty name is an operand", Arguments({"", "p1", "p2"}), Arguments({"", "p1", "p2"})},
      {"a lone dash is an operand", Arguments({"-", "p1"}), Arguments({"-", "p1"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.operands, c.operands);
  }
}

TEST(ProgramOptionsTest, ReadsEveryOption) {
  // The "--" after -q separates options from operands and must not show up among the latter;
  // --palettes takes exactly the two names that follow it.
  const ParsedCommandLine parsed =
      ParseCommandLine(Arguments({"-o", "out dir", "--palettes", "low", "high", "-j", "3",
                                  "--strict", "-q", "--", "a.dat", "b.dat"}));
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.error;
  const ProgramOptions& options = parsed.options;
  EXPECT_EQ(options.output_folder, "out dir"_fn);
  EXPECT_EQ(options.palettes, Arguments({"low", "high"}));
  EXPECT_EQ(options.jobs, 3u);
  EXPECT_TRUE(options.strict);
  EXPECT_TRUE(options.quiet);
  EXPECT_FALSE(options.list);
  EXPECT_EQ(options.operands, Arguments({"a.dat", "b.dat"}));

  const ParsedCommandLine list = ParseCommandLine(Arguments({"-l", "--json", "a", "b"}));
  ASSERT_EQ(list.outcome, Outcome::kRun) << list.error;
  EXPECT_TRUE(list.options.list);
  EXPECT_TRUE(list.options.json);
  EXPECT_EQ(list.options.jobs, 0u) << "0: one job per usable processor";
  EXPECT_EQ(ParseCommandLine(Arguments({"--output=x", "a", "p", "p"})).options.output_folder,
            "x"_fn);
}

// Names reach the options unchanged: any bytes on POSIX, any UTF-16 on Windows (there through
// text and back), lone surrogates included, which the system allows in names.
#ifdef _WIN32
const FileName kFolder = L"\u65E5\u672C \U0001F600 \xD83D";
// The folder name ends in a high surrogate without its partner, and this name has a low one alone.
// Neither survives a strict conversion to UTF-8 and back.
const FileName kArchive = L"\u00E9t\u00E9\xDE00.dat";
#else
// Neither byte can start a UTF-8 character. A hex escape runs on while hex digits follow, so the
// space is what ends it.
const FileName kFolder = "\xFF\x80 out";
// 0xC3 announces a two-byte UTF-8 character, but "(" cannot continue it.
const FileName kArchive = "\xC3(.dat";
#endif

// The folder is given once as a separate argument and once joined to --output=, since the two
// forms could treat the characters differently.
TEST(ProgramOptionsTest, NamesKeepEveryCharacter) {
  for (const auto& arguments :
       {std::vector<FileName>{"-o"_fn, kFolder, "--palettes"_fn, kArchive, kFolder, kArchive},
        std::vector<FileName>{"--output="_fn + kFolder, "--palettes"_fn, kArchive, kFolder,
                              kArchive}}) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.output_folder, kFolder);
    EXPECT_EQ(parsed.options.palettes, (std::vector<FileName>{kArchive, kFolder}));
    EXPECT_EQ(parsed.options.operands, std::vector<FileName>{kArchive});
  }
}

// Without --input, the names after the archive and the two palettes are the frames. With it, the
// folder takes their place and the frame list stays empty.
TEST(ProgramOptionsTest, PackingNamesKeepEveryCharacter) {
  const PackCommand listed = ParsePackCommand({kArchive, kFolder, kArchive, kFolder});
  ASSERT_EQ(listed.action, PackCommand::Action::kPack) << listed.error;
  EXPECT_EQ(listed.inputs.archive, kArchive);
  EXPECT_EQ(listed.inputs.first_palette, kFolder);
  EXPECT_EQ(listed.inputs.second_palette, kArchive);
  EXPECT_EQ(listed.inputs.frames, std::vector<FileName>{kFolder});
  const PackCommand found =
      ParsePackCommand({"--input="_fn + kFolder, kArchive, kFolder, kArchive});
  ASSERT_EQ(found.action, PackCommand::Action::kPack) << found.error;
  EXPECT_EQ(found.inputs.input_folder, kFolder);
  EXPECT_TRUE(found.inputs.frames.empty());
}

// Help is found after other options too, as in -q -h, and the operands behind it do not matter.
TEST(ProgramOptionsTest, HelpAndVersion) {
  EXPECT_EQ(ParseCommandLine(Arguments({"--help", "x", "y"})).outcome, Outcome::kHelp);
  EXPECT_EQ(ParseCommandLine(Arguments({"-q", "-h"})).outcome, Outcome::kHelp);
  EXPECT_EQ(ParseCommandLine(Arguments({"--version"})).outcome, Outcome::kVersion);
  EXPECT_EQ(ParseCommandLine(Arguments({"a.dat", "--help"})).outcome, Outcome::kRun)
      << "after the archive, --help is a file name";
  const std::string help = HelpText();
  for (const char* option : {"--output DIR", "--palettes PALETTE1 PALETTE2", "--jobs N", "--list",
                             "--json", "--strict", "--quiet", "--version", "Examples:"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// The message must name the option at fault, in its long form even if the short one was typed: -o
// without a value is reported as --output. Options that are missing something name what they need,
// so --json alone mentions --list.
TEST(ProgramOptionsTest, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<FileName> arguments;
    const char* said;  // a part of the error
  };
  const Case cases[] = {
      {Arguments({"--png", "a.dat", "p", "p"}), "--png"},
      {Arguments({"-x"}), "-x"},
      {Arguments({"-o"}), "--output"},
      {Arguments({"-o", "", "a", "p", "p"}), "--output"},
      {Arguments({"--palettes", "p"}), "--palettes"},
      {Arguments({"--palettes", "p", "p"}), "ARCHIVE"},
      {Arguments({"--list"}), "ARCHIVE"},
      {Arguments({"--json", "a"}), "--list"},
      {Arguments({"-l", "-o", "out", "a"}), "--output"},
      {Arguments({"-l", "--palettes", "p", "p", "a"}), "--palettes"},
      {Arguments({"-j", "0", "a", "p", "p"}), "--jobs"},
      {Arguments({"--indexed", "a", "p", "p"}), "--indexed: BMP files hold colours; add -f png"},
      {Arguments({"--animate", "--indexed", "a", "p", "p"}), "--indexed"},
      {Arguments({"-l", "--indexed", "a"}), "--indexed"},
      {Arguments({"-j", "two", "a", "p", "p"}), "--jobs"},
      {Arguments({"--whole-frames", "a", "p", "p"}), "--sheet"},
      {Arguments({"-q--", "a", "p", "p"}), "'-q--'"},  // no stray operand "---"
      {Arguments({"-lq--p-", "a"}), "'-lq--p-'"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    // Puts the parser's own message into the output of a failed check, as these cases have no
    // title.
    SCOPED_TRACE(parsed.error);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_NE(parsed.error.find(c.said), std::string::npos);
  }
}

}  // namespace
}  // namespace sprite2bmp
