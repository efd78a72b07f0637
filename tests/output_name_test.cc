/*
 * Checks how the names of the BMP files are formed from the archive's name: the extension is
 * dropped and an underscore, the image number and .bmp are added. OutputName forms a single name,
 * while OutputNames is built once and asked for many numbers, optionally with an output folder
 * that takes the place of the archive's own folders.
 */
#include "engine/output_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_names.h"

namespace sprite2bmp {
namespace {

TEST(OutputNameTest, ReplacesTheExtensionAfterTheLastSeparator) {
  struct Case {
    const char* archive;
    const char* image0;
    const char* image12;
  };
  // Only the last dot after the last separator starts an extension, and backslash, slash and colon
  // all count as separators here. A name that begins with its dot, as in c:.dat, is left with
  // nothing before the underscore.
  const Case cases[] = {
      {"data\\pack.dat", "data\\pack_0.bmp", "data\\pack_12.bmp"},
      {"pack", "pack_0.bmp", "pack_12.bmp"},
      {"old.set\\pack", "old.set\\pack_0.bmp", "old.set\\pack_12.bmp"},
      {"pack.tar.dat", "pack.tar_0.bmp", "pack.tar_12.bmp"},
      {"pack.", "pack_0.bmp", "pack_12.bmp"},
      {"c:pack", "c:pack_0.bmp", "c:pack_12.bmp"},
      {"c:.dat", "c:_0.bmp", "c:_12.bmp"},
      {"", "_0.bmp", "_12.bmp"},
      // "/" separates folders too: the dot in a folder's name is no extension.
      {"data/old.set/pack", "data/old.set/pack_0.bmp", "data/old.set/pack_12.bmp"},
      {"data/pack.dat", "data/pack_0.bmp", "data/pack_12.bmp"},
      {"./pack", "./pack_0.bmp", "./pack_12.bmp"},
      {"../a.b/pack.dat", "../a.b/pack_0.bmp", "../a.b/pack_12.bmp"},
      {"dir/.hidden", "dir/_0.bmp", "dir/_12.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(OutputName(AsciiFileName(c.archive), 0), AsciiFileName(c.image0));
    EXPECT_EQ(OutputName(AsciiFileName(c.archive), 12), AsciiFileName(c.image12));
  }
}

TEST(OutputNameTest, NumbersInDecimalWithoutPadding) {
  EXPECT_EQ(OutputName("a.dat"_fn, 10), "a_10.bmp"_fn);
  // 65534 is the last image number of an archive with 65535 images.
  EXPECT_EQ(OutputName("a.dat"_fn, 65534), "a_65534.bmp"_fn);
}

TEST(OutputNameTest, ReusedBufferFormsEachNameAfresh) {
  OutputNames names("data/pack.dat"_fn);
  EXPECT_EQ(names.For(65534), "data/pack_65534.bmp"_fn);
  // A short number after a long one: digits left over from 65534 would show in this name.
  EXPECT_EQ(names.For(7), "data/pack_7.bmp"_fn);
  EXPECT_EQ(names.For(12), "data/pack_12.bmp"_fn);
}

// Folders end where the system says: at "/" on POSIX, also at "\" and ":" on Windows.
TEST(OutputNameTest, AnOutputFolderTakesTheArchivesNameWithoutItsFolders) {
  // "|" stands for the system's own separator, added unless the folder ends in one.
  struct Case {
    const char* folder;
    const char* archive;
    const char* posix;
    const char* windows;
  };
  // On POSIX a backslash or colon is an ordinary character, so c:\old.set\pack is one file name
  // there and is kept whole, while Windows keeps only pack. For the same reason the folder d: gets
  // a separator on POSIX and none on Windows.
  const Case cases[] = {
      {"out", "data/pack.dat", "out|pack_3.bmp", "out|pack_3.bmp"},
      {"out", "pack", "out|pack_3.bmp", "out|pack_3.bmp"},
      {"out/", "c:\\old.set\\pack", "out/c:\\old.set\\pack_3.bmp", "out/pack_3.bmp"},
      {"a b\\", "x/y.z/.dat", "a b\\|_3.bmp", "a b\\_3.bmp"},
      {"d:", "pack.dat", "d:|pack_3.bmp", "d:pack_3.bmp"},
      {"x/y", "a.b.c", "x/y|a.b_3.bmp", "x/y|a.b_3.bmp"},
      {"/", "/pack.dat", "/pack_3.bmp", "/pack_3.bmp"},
  };
  // preferred_separator is a wide character on Windows, hence the cast.
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
#ifdef _WIN32
    std::string want = c.windows;
#else
    std::string want = c.posix;
#endif
    if (const auto bar = want.find('|'); bar != std::string::npos) want.replace(bar, 1, separator);
    OutputNames names(AsciiFileName(c.archive), AsciiFileName(c.folder));
    EXPECT_EQ(names.For(3), AsciiFileName(want));
    // Cuts the 5 characters of 3.bmp, so the stem keeps its folder and the trailing underscore, as
    // in out/pack_ on POSIX.
    EXPECT_EQ(names.Stem(), AsciiFileName(want.substr(0, want.size() - 5)));
  }
}

}  // namespace
}  // namespace sprite2bmp
