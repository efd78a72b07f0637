/*
 * Checks how one command line is cut into arguments. Blanks and control characters separate
 * arguments outside quotes, a double quote only switches grouping on or off and is dropped, and a
 * backslash is an ordinary character. An argument that ends up empty disappears, so those after it
 * move up.
 */
#include "cli/command_line_split.h"

#include <gtest/gtest.h>

#include "support/file_names.h"

namespace sprite2bmp {
namespace {

std::vector<FileName> Split(std::string_view line) { return SplitCommandLine(AsciiFileName(line)); }

std::vector<FileName> Names(std::initializer_list<const char*> ascii) {
  std::vector<FileName> names;
  for (const char* name : ascii) names.push_back(AsciiFileName(name));
  return names;
}

TEST(CommandLineSplitTest, BlanksSeparateQuotesGroupAndNothingEscapes) {
  struct Case {
    const char* line;
    std::vector<FileName> arguments;
  };
  // The control characters are written in octal, which stops after three digits; "\x01d" would
  // take the d as a digit too. In a\"b c" the backslash stays and the quote opens a group, so the
  // blank is kept: a\b c.
  const Case cases[] = {
      {"", Names({})},
      {" \t ", Names({})},
      {"tool a.dat low.pal high.pal", Names({"tool", "a.dat", "low.pal", "high.pal"})},
      {"  tool   a  ", Names({"tool", "a"})},
      {"tool\ta\nb\rc\001d\037e", Names({"tool", "a", "b", "c", "d", "e"})},
      {"tool \"my pack.dat\" p", Names({"tool", "my pack.dat", "p"})},
      {"tool \"C:\\some dir\\\" next", Names({"tool", "C:\\some dir\\", "next"})},
      {"tool C:\\dir\\\\ x", Names({"tool", "C:\\dir\\\\", "x"})},
      {"tool a\\\"b c\"", Names({"tool", "a\\b c"})},
      {"tool pre\"fix suf\"fix", Names({"tool", "prefix suffix"})},
      {"tool \"a\"\"b\"", Names({"tool", "ab"})},
      {"tool \"\" low high", Names({"tool", "low", "high"})},
      {"tool a \"\"", Names({"tool", "a"})},
      {"tool \"\"\"\" b", Names({"tool", "b"})},
      {"tool \" \" b", Names({"tool", " ", "b"})},
      {"tool \"open to the end", Names({"tool", "open to the end"})},
      {"\"C:\\Program Files\\tool.exe\" x", Names({"C:\\Program Files\\tool.exe", "x"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Split(c.line), c.arguments);
  }
}

TEST(CommandLineSplitTest, CharactersAboveTheBlanksAreKept) {
  FileName line = AsciiFileName("tool a");
  line += static_cast<FileNameChar>(33);
  line += static_cast<FileNameChar>(127);
  // Where characters are signed this is negative, so a plain comparison with the blank would
  // wrongly split here.
  line += static_cast<FileNameChar>(-1);  // a byte of a multi-byte character, or U+FFFF
  line += AsciiFileName(" b");
  const std::vector<FileName> arguments = SplitCommandLine(line);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[1].size(), 4u);
  EXPECT_EQ(arguments[2], "b"_fn);
}

}  // namespace
}  // namespace sprite2bmp
