/*
 * Checks the classic conversion at three levels. ConvertArchive runs over an in-memory file system
 * whose log shows the order of opens, creates and closes, and whose refusals and free space can be
 * set to make a step fail. FailureReport is then tested alone, turning a ConversionError into the
 * printed text. Last, the built program runs in a fresh folder, where its output, exit code and
 * files are compared. The first two groups need no disk, so a failure in the last group alone
 * points at the program's start-up, command line or real file access.
 */
#include "app/conversion_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/failure_report.h"
#include "app/output_name.h"
#include "stream/error.h"
#include "stream/memory_file_system.h"
#include "support/archive_builder.h"
#include "support/file_names.h"
#include "support/platform.h"

#ifdef _WIN32
#include "stream/win32_file_name.h"
#endif

namespace sprite2bmp {
namespace {

using testing::ArchiveImage;
using testing::BuildArchive;
using testing::BuildPalette;
using testing::Bytes;
using testing::DistinctColors;

// Image i is one pixel at column i % 3 of the top row, with i as its data byte, so it fits frames
// three or more pixels wide. Image 4, for example, sits at column 1 and holds 4. Past 255 the byte
// would wrap.
std::vector<ArchiveImage> Images(std::size_t count) {
  std::vector<ArchiveImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    images.push_back({static_cast<std::uint8_t>(i % 3), 0, 1, 1, {static_cast<std::uint8_t>(i)}});
  }
  return images;
}

// One palette file, "p", serves for both palette arguments, which is why the expected logs open
// and close it twice.
MemoryFileSystem GoodInputs(std::size_t images) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, BuildArchive(3, 2, Images(images)));
  fs.AddFile("p"_fn, BuildPalette(DistinctColors()));
  return fs;
}

// Runs a conversion that must fail, and returns its error.
ConversionError FailingRun(MemoryFileSystem& fs, std::vector<FileName> arguments) {
  // The file system comes by reference, so the caller can read its log and contents after the
  // failure.
  try {
    ConvertArchive(CommandLine(std::move(arguments)), fs);
  } catch (const ConversionError& error) {
    return error;
  }
  // The ASSERT macros cannot be used in a function that returns a value, so the failure is
  // recorded and a made-up error returned; its message "none" matches no expected one.
  ADD_FAILURE() << "the run did not fail";
  return ConversionError(ErrorKind::EWriteError, "none", FailureSite::kWriteOutput);
}

// The inputs are opened in the order first palette, second palette, archive, and a palette is
// closed before the next file is opened. With three missing names the report therefore names y,
// the first palette, not x.dat. A missing argument is opened as an empty name, and a failed open
// is logged without a close.
TEST(ConversionRunTest, UnopenableInputsAreReportedInTheOrderTheyAreOpened) {
  struct Case {
    const char* what;
    std::vector<FileName> arguments;
    const char* message;
    std::vector<std::string> log;
    const char* held = nullptr;  // a file another process holds open
  };
  const Case cases[] = {
      {"no arguments", {}, "Cannot open file ", {"open "}},
      {"all three missing", {"x.dat"_fn, "y"_fn, "z"_fn}, "Cannot open file y", {"open y"}},
      {"missing first palette", {"a.dat"_fn, "x"_fn, "p"_fn}, "Cannot open file x", {"open x"}},
      {"missing second palette",
       {"a.dat"_fn, "p"_fn, "y"_fn},
       "Cannot open file y",
       {"open p", "close p", "open y"}},
      {"no third argument",
       {"a.dat"_fn, "p"_fn},
       "Cannot open file ",
       {"open p", "close p", "open "}},
      {"missing archive",
       {"x.dat"_fn, "p"_fn, "p"_fn},
       "Cannot open file x.dat",
       {"open p", "close p", "open p", "close p", "open x.dat"}},
      {"palette held", {"a.dat"_fn, "p"_fn, "p"_fn}, "Cannot open file p", {"open p"}, "p"},
      {"archive held",
       {"a.dat"_fn, "p"_fn, "p"_fn},
       "Cannot open file a.dat",
       {"open p", "close p", "open p", "close p", "open a.dat"},
       "a.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = GoodInputs(2);
    // The refusal is set by name, so with "p" held the first palette already fails and the log
    // ends after one entry.
    if (c.held != nullptr) fs.RefuseOpening(AsciiFileName(c.held));
    const ConversionError error = FailingRun(fs, c.arguments);
    EXPECT_EQ(error.kind(), ErrorKind::EFOpenError);
    EXPECT_EQ(std::string(error.what()), c.message);
    // The whole log is compared, which also shows that no output was created before the failure.
    EXPECT_EQ(fs.Log(), c.log);
  }
}

TEST(ConversionRunTest, SavesEveryImageInIndexOrderAndClosesEachFirst) {
  MemoryFileSystem fs = GoodInputs(11);
  // This older output is longer than the 78 bytes written over it, so leftover bytes at its end
  // would show in the size.
  fs.AddFile("a_3.bmp"_fn, Bytes(1000, 7));
  ConvertArchive(CommandLine({"a.dat"_fn, "p"_fn, "p"_fn, "ignored"_fn}), fs);
  std::vector<std::string> want = {"open p", "close p", "open p", "close p", "open a.dat"};
  // Eleven images give the numbers 0 to 10, so image 10 must follow image 9; an order by name
  // would put a_10 right after a_1. The archive stays open until the last output is closed.
  for (int n = 0; n <= 10; ++n) {
    want.push_back("create a_" + std::to_string(n) + ".bmp");
    want.push_back("close a_" + std::to_string(n) + ".bmp");
  }
  want.push_back("close a.dat");
  EXPECT_EQ(fs.Log(), want);
  EXPECT_EQ(fs.Contents("a_3.bmp"_fn)->size(), 78u) << "an existing output is replaced whole";
  EXPECT_EQ(fs.Contents("a_11.bmp"_fn), nullptr);
}

TEST(ConversionRunTest, NoImagesWriteNothingButStillOpenEveryInput) {
  MemoryFileSystem fs = GoodInputs(0);
  ConvertArchive(CommandLine({"a.dat"_fn, "p"_fn, "p"_fn}), fs);
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"open p", "close p", "open p", "close p",
                                                "open a.dat", "close a.dat"}));
  // The two names are the inputs, a.dat and p.
  EXPECT_EQ(fs.Names().size(), 2u);
}

TEST(ConversionRunTest, OutputFailureKeepsEarlierFilesAndStopsThere) {
  // A row of three pixels is 9 bytes padded to 12, so the file has 54 + 2 x 12 = 78 bytes.
  const std::size_t bmp_size = 78;  // 3 x 2 frame
  struct Case {
    const char* what;
    std::size_t failing_image;
    bool refuse_create;  // else the disk fills up during the write
    ErrorKind kind;
    const char* message;
    // How much of the failing file still fits on the disk. It is not read when creation is
    // refused, as no file exists then.
    std::size_t partial_size;
  };
  const Case cases[] = {
      {"cannot create image 2", 2, true, ErrorKind::EFCreateError, "Cannot create file a_2.bmp", 0},
      {"disk full at image 0", 0, false, ErrorKind::EWriteError, "Stream write error", 10},
      {"disk full at image 5", 5, false, ErrorKind::EWriteError, "Stream write error", 10},
      {"disk full right at image 5", 5, false, ErrorKind::EWriteError, "Stream write error", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = GoodInputs(8);
    if (c.refuse_create) {
      fs.RefuseCreating(OutputName("a.dat"_fn, c.failing_image));
    } else {
      // Room for the earlier files plus the partial one: image 5 with 10 bytes gives 5 x 78 + 10 =
      // 400. With 0 bytes left over, the sixth file is created and stays empty.
      fs.SetFreeSpace(c.failing_image * bmp_size + c.partial_size);
    }
    const ConversionError error = FailingRun(fs, {"a.dat"_fn, "p"_fn, "p"_fn});
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(std::string(error.what()), c.message);
    // Walks all eight images of the archive: complete files before the failing one, the partial
    // file if the write failed, and nothing from there on. A refused image falls into the last
    // branch.
    for (std::size_t n = 0; n < 8; ++n) {
      const auto* file = fs.Contents(OutputName("a.dat"_fn, n));
      if (n < c.failing_image) {
        ASSERT_NE(file, nullptr) << n;
        EXPECT_EQ(file->size(), bmp_size) << n;
      } else if (n == c.failing_image && !c.refuse_create) {
        ASSERT_NE(file, nullptr) << "the partly written file stays";
        EXPECT_EQ(file->size(), c.partial_size);
      } else {
        EXPECT_EQ(file, nullptr) << n;
      }
    }
  }
}

// Two images, one of each encoding, in a 3 x 2 frame, checked against hand-made BMP bytes.
TEST(ConversionRunTest, WritesTheExpectedBytes) {
  // Both palette files get this same table, so the expected colours do not depend on which of the
  // two an index is looked up in.
  TColorTable colors{};
  colors[1] = 0x030201;  // red 1, green 2, blue 3
  colors[200] = 0xC0B0A0;
  MemoryFileSystem fs;
  // The second image gives height 0 in the index, yet the bytes expected below show colour 200 at
  // the right end of the bottom row.
  fs.AddFile("a.dat"_fn, BuildArchive(3, 2,
                                   {{1, 0, 2, 1, {1, 200}},                       // stored
                                    {0, 1, 1, 0, {0x81, 0x01, 200, 0x01, 1}}}));  // run-length
  fs.AddFile("low"_fn, BuildPalette(colors));
  fs.AddFile("high"_fn, BuildPalette(colors));
  ConvertArchive(CommandLine({"a.dat"_fn, "low"_fn, "high"_fn}), fs);

  // Little-endian BMP fields: file size 78, pixels at 54, an info header of 40 bytes, 3 wide, 2
  // high, 1 plane, 24 bits per pixel, no compression, 24 bytes of pixels. The positive height
  // means that the bottom row comes first.
  const Bytes header = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0,
                        0,   0,   2,  0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0,
                        0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto with = [&](const Bytes& pixels) {
    Bytes file = header;
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  };
  // Bottom row first; blue, green, red; three bytes of padding per row.
  EXPECT_EQ(*fs.Contents("a_0.bmp"_fn),
            with({0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0,  //
                  0xFF, 0, 0xFF, 3, 2, 1, 0xC0, 0xB0, 0xA0, 0, 0, 0}));
  // The FF 00 FF triples are the magenta of pixels that the image does not cover; five of the six
  // stay uncovered here.
  EXPECT_EQ(*fs.Contents("a_1.bmp"_fn),
            with({0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xC0, 0xB0, 0xA0, 0, 0, 0,  //
                  0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0}));
}

// The address in the report follows from the failure's site. A full stop is added to the message
// unless it is empty or already ends in one, as "Cannot open file a." does. The first line ends in
// a bare newline, the last in a carriage return and newline.
TEST(FailureReportTest, FormAndFullStop) {
  struct Case {
    ErrorKind kind;
    const char* message;
    FailureSite site;
    const char* report;
  };
  const Case cases[] = {
      {ErrorKind::EFOpenError, "Cannot open file ", FailureSite::kOpenInput,
       "Exception EFOpenError in module tool.exe at 00401A10.\nCannot open file .\r\n"},
      {ErrorKind::EFCreateError, "Cannot create file x_0.bmp", FailureSite::kCreateOutput,
       "Exception EFCreateError in module tool.exe at 00401B20.\nCannot create file x_0.bmp.\r\n"},
      {ErrorKind::EFOpenError, "Cannot open file a.", FailureSite::kOpenInput,
       "Exception EFOpenError in module tool.exe at 00401A10.\nCannot open file a.\r\n"},
      {ErrorKind::EWriteError, "Stream write error", FailureSite::kWriteOutput,
       "Exception EWriteError in module tool.exe at 00401C30.\nStream write error.\r\n"},
      {ErrorKind::EWriteError, "", FailureSite::kWriteOutput,
       "Exception EWriteError in module tool.exe at 00401C30.\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureReport(ConversionError(c.kind, c.message, c.site), "tool.exe"), c.report);
  }
}

// The cut applies to the text before the line end, which is added afterwards, hence the + 2. The
// full stop is lost with the rest of the name, so the report ends in the name's own letters.
TEST(FailureReportTest, LongReportsAreCutToTheBuffer) {
  const std::string name(2000, 'n');
  const std::string report =
      FailureReport(ConversionError(ErrorKind::EFOpenError, "Cannot open file " + name,
                                    FailureSite::kOpenInput),
                    "sprite2bmp");
  ASSERT_EQ(report.size(), kMaxReportLength + 2);
  EXPECT_EQ(report.substr(0, 10), "Exception ");
  EXPECT_EQ(report.substr(report.size() - 4), "nn\r\n");
}

// The built program, run as a user would.
#ifdef _WIN32
constexpr const char kModule[] = "sprite2bmp.exe";
#else
// The report names the program by its file name, which has an extension on Windows.
constexpr const char kModule[] = "sprite2bmp";
#endif

// Runs the real program in a folder of its own, which TearDown removes even after a failed ASSERT.
class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestFolder("sprite2bmp_cli");
    // The dot in the folder's name tests how output names are cut: old.set/pack must give
    // old.set/pack_0.bmp, not old_0.bmp.
    std::filesystem::create_directories(dir_ / "old.set");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the tool in dir_ and returns its standard output; `status` gets the exit code.
  std::string Run(const FileName& arguments, int& status) const {
    return testing::RunProgram(SPRITE2BMP_EXECUTABLE, arguments, dir_, status);
  }

  void Write(const std::filesystem::path& name, const Bytes& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // run starts.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
};

TEST_F(ExecutableTest, PrintsTheReportAndExitsWithOne) {
  int status = 0;
  EXPECT_EQ(Run(""_fn, status),
            std::string("Exception EFOpenError in module ") + kModule +
                " at 00401A10.\nCannot open file .\r\n");
  EXPECT_EQ(status, 1);
  // The archive does not exist either, but the first palette is opened before it and so is the one
  // reported.
  EXPECT_EQ(Run("old.set/pack missing.pal p2"_fn, status),
            std::string("Exception EFOpenError in module ") + kModule +
                " at 00401A10.\nCannot open file missing.pal.\r\n");
  EXPECT_EQ(status, 1);
}

TEST_F(ExecutableTest, ConvertsNextToTheArchiveAndStaysSilent) {
  Write("old.set/pack", BuildArchive(4, 4, Images(2)));
  Write("p.pal", BuildPalette(DistinctColors()));
  // Starts at 1 so that the 0 checked below must come from the run.
  int status = 1;
  EXPECT_EQ(Run("old.set/pack p.pal p.pal"_fn, status), "");
  EXPECT_EQ(status, 0);
  // Four pixels take exactly 12 bytes, so these rows need no padding: 54 + 4 x 12 = 102.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "old.set/pack_0.bmp"), 54u + 4 * 12);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "old.set/pack_1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "old_0.bmp"));
}

TEST_F(ExecutableTest, HelpAndVersionOpenNothing) {
  int status = 1;
  // The folder holds no x or y, so a run that took them as inputs would end with 1 and a report
  // instead.
  EXPECT_NE(Run("--help x y"_fn, status).find("Usage: sprite2bmp ARCHIVE PALETTE1 PALETTE2"),
            std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run("-h"_fn, status).substr(0, 6), "Usage:");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run("--version"_fn, status).substr(0, 11), "sprite2bmp ");
  EXPECT_EQ(status, 0);
}

TEST_F(ExecutableTest, FilesHeldByAnotherProgramAreRefused) {
  Write("pack", BuildArchive(4, 4, Images(1)));
  Write("p.pal", BuildPalette(DistinctColors()));
  Write("pack_0.bmp", Bytes{1, 2, 3});
  int status = 0;
  {
    // This hold ends with the inner block; the second run must get past the palette to reach the
    // held output.
    const testing::ForeignHold hold(dir_ / "p.pal");
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(Run("pack p.pal p.pal"_fn, status),
              std::string("Exception EFOpenError in module ") + kModule +
                  " at 00401A10.\nCannot open file p.pal.\r\n");
    EXPECT_EQ(status, 1);
  }
  const testing::ForeignHold hold(dir_ / "pack_0.bmp");
  ASSERT_TRUE(hold.held());
  EXPECT_EQ(Run("pack p.pal p.pal"_fn, status),
            std::string("Exception EFCreateError in module ") + kModule +
                " at 00401B20.\nCannot create file pack_0.bmp.\r\n");
  EXPECT_EQ(status, 1);
  // Three bytes left means the program did not truncate the file before it was refused.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "pack_0.bmp"), 3u) << "a held output stays intact";
}

#ifdef _WIN32
// Windows hands over the command line as one string, which the tool splits by its own rule.
TEST_F(ExecutableTest, SplitsTheCommandLineByItsOwnRule) {
  std::filesystem::create_directories(dir_ / "old set");
  // The space in the name makes the quotes below necessary.
  Write("my pack.dat", BuildArchive(4, 4, Images(2)));
  Write("p.pal", BuildPalette(DistinctColors()));
  int status = 0;
  // No escape character: the backslash before the quote ends the name (the C runtime would
  // take the quote literally and leave both palettes empty).
  EXPECT_EQ(Run(L"\"old set\\\" p.pal p.pal", status),
            std::string("Exception EFOpenError in module ") + kModule +
                " at 00401A10.\nCannot open file old set\\.\r\n");
  EXPECT_EQ(status, 1);
  // An empty pair of quotes is no argument, so the palettes move up.
  EXPECT_EQ(Run(L"\"my pack.dat\" \"\" p.pal p.pal", status), "");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "my pack_1.bmp"));
}

TEST_F(ExecutableTest, AnyUnicodeNameWorks) {
  // The mix covers two-byte and three-byte letters in UTF-8 terms and one character that needs a
  // surrogate pair in UTF-16.
  const std::wstring folder = L"\u65E5\u672C \U0001F600";
  std::filesystem::create_directories(dir_ / folder);
  Write(folder + L"\\\u00E9t\u00E9.dat", BuildArchive(4, 4, Images(2)));
  Write(L"\u0416.pal", BuildPalette(DistinctColors()));
  int status = 1;
  EXPECT_EQ(Run(L"\"" + folder + L"\\\u00E9t\u00E9.dat\" \u0416.pal \u0416.pal", status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir_ / folder / L"\u00E9t\u00E9_0.bmp"), 54u + 4 * 12);
  EXPECT_TRUE(std::filesystem::exists(dir_ / folder / L"\u00E9t\u00E9_1.bmp"));

  // The report shows the name in the console's code page (checked on its own elsewhere).
  EXPECT_EQ(Run(L"x \u0416.pal \u65E5.pal", status),
            std::string("Exception EFOpenError in module ") + kModule +
                " at 00401A10.\nCannot open file " +
                EncodeForCodePage(L"\u65E5.pal", ReportCodePage()) + ".\r\n");
  EXPECT_EQ(status, 1);
}
#endif

}  // namespace
}  // namespace sprite2bmp
