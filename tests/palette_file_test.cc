// Palette files for editors and the colour table in the listing: what the whole program writes,
// read back as an editor would, and the names it refuses.
#include "archive/palette_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "convert/convert_program.h"
#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/reports.h"

namespace sprite2bmp {
namespace {

using test_support::BuildArchive;
using test_support::BuildPalette;

// The outcome of one in-process run: both output streams in full, and the exit status. The status
// starts at -1, which no test here expects, so a value that was never set cannot pass for a real
// one.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the program against `fs` in place, so the files a run writes stay there for the caller to
// inspect and for a later run to read or replace.
Ran RunTool(MemoryFileSystem& fs, const std::vector<const char*>& texts) {
  std::vector<FileName> arguments;
  for (const char* text : texts) arguments.push_back(AsciiFileName(text));
  Ran ran;
  // Both callbacks hold a reference to `ran`, which therefore has to be declared before the
  // console.
  Console console(
      "sprite2bmp", [&](std::string_view text) { ran.out += text; },
      [&](std::string_view text) { ran.err += text; }, false);
  ran.status = RunSprite2bmp(arguments, fs, console, test_support::kModule);
  return ran;
}

// Few distinct colours, so that entries repeat, and magenta among them at several indices.
ColorTable GeneratedTable(unsigned seed) {
  // The standard fixes this generator's output for a given seed, so a failing seed gives the same
  // table again anywhere.
  std::mt19937 random(seed);
  std::vector<Color> few = {kBackground};
  // With the background that makes at most 41 colours for 256 entries, so repeats are certain
  // whatever the seed.
  for (int i = 0; i < 40; ++i) few.push_back(random() & 0xFFFFFF);
  ColorTable table;
  for (Color& color : table) color = few[random() % few.size()];
  // The first and last entries are forced to magenta, so a writer that merged equal colours or
  // dropped them at the ends would be caught.
  table[0] = kBackground;
  table[255] = kBackground;
  return table;
}

// "a.dat" of two one-pixel images and both palettes "p" of `table`.
MemoryFileSystem Inputs(const ColorTable& table) {
  return test_support::InMemory(BuildArchive(3, 2, test_support::OnePixelImages(2)), table);
}

// Appends the first four lines to `header` without clearing it, so a caller that reuses the string
// must empty it first.
ColorTable ReadGimpPalette(const std::string& text, std::string& header) {
  std::istringstream in(text);
  std::string line;
  // The count is tested before the read: the other way round, a fifth line, the first colour,
  // would be taken and lost.
  for (int i = 0; i < 4 && std::getline(in, line); ++i) header += line + "\n";
  ColorTable table{};
  int count = 0;
  while (std::getline(in, line)) {
    unsigned red = 0, green = 0, blue = 0, index = 0;
    char tab = 0;
    // %u skips the padding blanks, while %c skips nothing and so captures the separator itself. "
    // 5  60 255", a tab and "Index 9" give 5, 60, 255, the tab and 9, which makes five fields.
    EXPECT_EQ(std::sscanf(line.c_str(), "%u %u %u%cIndex %u", &red, &green, &blue, &tab, &index), 5)
        << line;
    EXPECT_EQ(tab, '\t') << line;
    EXPECT_EQ(index, static_cast<unsigned>(count)) << line;
    // Surplus lines are counted but not stored, so a file that is too long fails the count below
    // instead of writing past the table.
    if (count < 256) table[static_cast<std::size_t>(count)] = MakeColor(red, green, blue);
    ++count;
  }
  EXPECT_EQ(count, 256);
  return table;
}

// Expects bare red, green, blue triples with no header: entry i starts at byte 3 * i, so entry 255
// takes bytes 765 to 767.
ColorTable ReadAdobeTable(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size(), 768u);
  ColorTable table{};
  // A failed EXPECT does not leave the function, so the second condition keeps a short file from
  // being read past its end; entries it lacks stay 0.
  for (std::size_t i = 0; i < 256 && 3 * i + 2 < bytes.size(); ++i) {
    table[i] = MakeColor(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  }
  return table;
}

TEST(PaletteFileTest, EditorsReadBackTheTableInEveryForm) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const ColorTable table = GeneratedTable(seed);
    MemoryFileSystem fs = Inputs(table);
    ASSERT_EQ(RunTool(fs, {"--palette-out", "game.gpl", "a.dat", "p", "p"}).status, 0);
    // The capitals show that the ending is recognised in either case.
    ASSERT_EQ(RunTool(fs, {"-f", "png", "--palette-out", "Game.ACT", "a.dat", "p", "p"}).status, 0);
    const auto* gpl = fs.Contents("game.gpl"_fn);
    const auto* act = fs.Contents("Game.ACT"_fn);
    ASSERT_TRUE(gpl && act);
    std::string header;
    EXPECT_EQ(ReadGimpPalette(std::string(gpl->begin(), gpl->end()), header), table);
    EXPECT_EQ(header, "GIMP Palette\nName: game\nColumns: 16\n#\n");
    EXPECT_EQ(ReadAdobeTable(*act), table);
    // The images are written as ever beside it.
    EXPECT_TRUE(fs.Contents("a_1.bmp"_fn) && fs.Contents("a_1.png"_fn));

    // With many archives the one table is written once, whichever archive takes it.
    fs.AddFile("b.dat"_fn, *fs.Contents("a.dat"_fn));
    // Emptied first, so that the table left by the first run cannot satisfy the check below.
    fs.AddFile("game.gpl"_fn, {});
    ASSERT_EQ(RunTool(fs, {"-j", "2", "--palettes", "p", "p", "--palette-out", "game.gpl", "a.dat",
                           "b.dat"})
                  .status,
              0);
    // Looked up again, because the file has been replaced since the pointer was taken.
    gpl = fs.Contents("game.gpl"_fn);
    header.clear();
    EXPECT_EQ(ReadGimpPalette(std::string(gpl->begin(), gpl->end()), header), table);

    const Ran listed = RunTool(fs, {"-l", "--json", "--palettes", "p", "p", "a.dat"});
    ASSERT_EQ(listed.status, 0);
    const nlohmann::json colors = nlohmann::json::parse(listed.out)["colors"];
    ASSERT_EQ(colors.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
      // Seven characters, "#RRGGBB", and the terminating null.
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", RedOf(table[i]), GreenOf(table[i]),
                    BlueOf(table[i]));
      // The whole object is compared, so an additional key would fail as well as a wrong value.
      EXPECT_EQ(colors[i], nlohmann::json({{"index", i}, {"color", hex}}));
    }
  }
}

// Editors that read the columns by position see each value right-aligned in three.
TEST(PaletteFileTest, GimpLinesKeepTheirColumns) {
  struct Entry {
    std::size_t index;
    Color color;
    const char* line;
  };
  // Between them the entries have values of one, two and three digits, and indices of one and
  // three digits, which are not padded.
  const Entry entries[] = {
      {0, MakeColor(0, 0, 0), "  0   0   0\tIndex 0"},
      {9, MakeColor(5, 60, 255), "  5  60 255\tIndex 9"},
      {100, MakeColor(255, 255, 255), "255 255 255\tIndex 100"},
      {255, MakeColor(17, 0, 200), " 17   0 200\tIndex 255"},
  };
  ColorTable table{};
  for (const Entry& e : entries) table[e.index] = e.color;
  const std::string text = GimpPalette(table, "t");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Four header lines come first, so entry i is at lines[4 + i]. This has to be an ASSERT, since
  // the lookups below rely on the size.
  ASSERT_EQ(lines.size(), 4u + 256u) << text;
  // getline gives the same lines with or without a final newline, so that needs its own check.
  EXPECT_EQ(text.back(), '\n');
  for (const Entry& e : entries) EXPECT_EQ(lines[4 + e.index], e.line);
}

TEST(PaletteFileTest, RefusesNamesItCannotWriteOrMustNotReplace) {
  struct Case {
    std::vector<const char*> arguments;
    int status;
    std::string err;  // the start of standard error
  };
  // Status 2 goes with command lines refused for their options or names, and 1 with those that
  // fail on what the file system holds: an existing output under -n, or a missing palette.
  const Case cases[] = {
      {{"--palette-out", "t.png", "a.dat", "p", "p"},
       2,
       "sprite2bmp: --palette-out: 't.png' ends in neither .gpl (GIMP palette) nor .act (Adobe "
       "colour table)\n"},
      {{"--palette-out", "gpl", "a.dat", "p", "p"}, 2, "sprite2bmp: --palette-out: 'gpl' ends in"},
      {{"--palette-out", "./in.act", "a.dat", "in.act", "p"},
       2,
       "sprite2bmp: --palette-out: './in.act' is an input of this run; nothing written"},
      {{"--palette-out", "in.act", "--palettes", "p", "in.act", "a.dat"},
       2,
       "sprite2bmp: --palette-out: 'in.act' is an input of this run"},
      {{"-n", "--palette-out", "old.gpl", "a.dat", "p", "p"},
       1,
       "sprite2bmp: -n: 'old.gpl' exists; nothing written for 'a.dat'"},
      {{"--list", "--palette-out", "t.gpl", "a.dat"}, 2, "sprite2bmp: "},
      {{"--list", "--palettes", "p", "p", "a.dat"},
       2,
       "sprite2bmp: --list takes --palettes only with --json"},
      {{"--list", "--json", "--palettes", "p", "missing", "a.dat"},
       1,
       "sprite2bmp: cannot open palette 'missing': no such file; nothing listed\n"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no case sees files from another.
    MemoryFileSystem fs = Inputs(GeneratedTable(7));
    fs.AddFile("in.act"_fn, BuildPalette(GeneratedTable(8)));
    // Recognisable contents, so that overwriting the file would show in the comparison.
    fs.AddFile("old.gpl"_fn, {'m', 'i', 'n', 'e'});
    std::map<FileName, std::vector<std::uint8_t>> before;
    for (const FileName& name : fs.Names()) before[name] = *fs.Contents(name);
    const Ran ran = RunTool(fs, c.arguments);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(ran.err.rfind(c.err, 0), 0u) << ran.err;
    std::map<FileName, std::vector<std::uint8_t>> after;
    for (const FileName& name : fs.Names()) after[name] = *fs.Contents(name);
    // Comparing names and bytes together catches a file that was created, removed or changed,
    // images included.
    EXPECT_EQ(after, before) << ran.err;
  }
}

}  // namespace
}  // namespace sprite2bmp
