/*
 * Runs whole conversions on a MemoryFileSystem and checks what they leave behind: the files and
 * their bytes, the log of opens, creates and closes, and the error if one is thrown. The early
 * tests pin file order, failures and exact bytes on small hand-built archives. The later ones take
 * many seeded archives and compare two routes to the same pictures: a plain BMP run is the
 * reference, and PNG files, sheets, pages or the manifest must agree with it. Two helpers rebuild
 * frames from a sheet and its JSON, and counters checked at the end of a test show that its inputs
 * reached the forms it is about.
 */
#include "convert/convert_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "archive/archive_index.h"
#include "archive/pixel_decoder.h"
#include "cli/frame_list.h"
#include "convert/archive_listing.h"
#include "engine/output_name.h"
#include "image/bmp_layout.h"
#include "image/png_encoder.h"
#include "io/file_stream.h"
#include "io/io_error.h"
#include "support/conversion_fixture.h"
#include "support/file_names.h"
#include "support/png_reader.h"
#include "support/random_archive.h"

namespace sprite2bmp {
namespace {

using test_support::ArchiveImage;
using test_support::BuildArchive;
using test_support::BuildPalette;
using test_support::Bytes;
using test_support::DistinctColors;

// The inputs that the simple tests share: an archive "a.dat" of a 3 x 2 frame with `images`
// one-pixel images, and one palette file "p", which the command lines name twice, as first and as
// second palette. That makes two files before a run, the number that later checks on Names() start
// from.
MemoryFileSystem GoodInputs(std::size_t images) {
  return test_support::InMemory(BuildArchive(3, 2, test_support::OnePixelImages(images)));
}

// Runs a conversion with the command line `arguments` and returns its error, if any.
std::optional<IoError> RunWith(MemoryFileSystem& fs, std::vector<FileName> arguments) {
  // Both the reading of the command line and the run itself sit inside the lambda, so an IoError
  // from either comes back as the result. `arguments` is moved from, which is fine because it is
  // this function's own copy.
  return test_support::CaughtIoError([&] {
    ConvertArchive(ConversionInputs::FromCommandLine(CommandLine(std::move(arguments))), fs);
  });
}

// The palettes are opened before the archive, although the archive is the first argument, so with
// several bad names the first palette is the one reported. A missing argument counts as an empty
// name that fails to open.
TEST(ConversionRunTest, UnopenableInputsAreReportedInTheOrderTheyAreOpened) {
  struct Case {
    const char* what;
    std::vector<FileName> arguments;
    const char* unopened;  // the name of the input that does not open
    std::vector<std::string> log;
    const char* held = nullptr;  // a file another process holds open
  };
  // The logs show two more rules: an open that fails is logged too, and each palette is closed
  // before the next input is opened. With arguments "x.dat", "p", "p" the run therefore opens and
  // closes "p" twice before it gets to "x.dat".
  const Case cases[] = {
      {"no arguments", {}, "", {"open "}},
      {"all three missing", {"x.dat"_fn, "y"_fn, "z"_fn}, "y", {"open y"}},
      {"missing first palette", {"a.dat"_fn, "x"_fn, "p"_fn}, "x", {"open x"}},
      {"missing second palette",
       {"a.dat"_fn, "p"_fn, "y"_fn},
       "y",
       {"open p", "close p", "open y"}},
      {"no third argument", {"a.dat"_fn, "p"_fn}, "", {"open p", "close p", "open "}},
      {"missing archive",
       {"x.dat"_fn, "p"_fn, "p"_fn},
       "x.dat",
       {"open p", "close p", "open p", "close p", "open x.dat"}},
      {"palette held", {"a.dat"_fn, "p"_fn, "p"_fn}, "p", {"open p"}, "p"},
      {"archive held",
       {"a.dat"_fn, "p"_fn, "p"_fn},
       "a.dat",
       {"open p", "close p", "open p", "close p", "open a.dat"},
       "a.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = GoodInputs(2);
    // Refusing a file that does exist covers the other way an open can fail; the run must report
    // it exactly like a missing one, with kOpenInput and the name.
    if (c.held != nullptr) fs.RefuseOpening(AsciiFileName(c.held));
    const std::optional<IoError> error = RunWith(fs, c.arguments);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), IoFailure::kOpenInput);
    EXPECT_EQ(error->name(), AsciiFileName(c.unopened));
    // Comparing the whole log also proves that the run stopped there: no later input was opened
    // and no output was created.
    EXPECT_EQ(fs.Log(), c.log);
  }
}

// Eleven images take the numbers past 9, so the order checked is numeric: a_10 comes after a_9,
// not after a_1. The fourth argument has no effect on the files or the log.
TEST(ConversionRunTest, SavesEveryImageInIndexOrderAndClosesEachFirst) {
  MemoryFileSystem fs = GoodInputs(11);
  // This old output is 1000 bytes long, far more than the 78 of the new file, so bytes left over
  // from it would show in the size.
  fs.AddFile("a_3.bmp"_fn, Bytes(1000, 7));
  EXPECT_FALSE(RunWith(fs, {"a.dat"_fn, "p"_fn, "p"_fn, "ignored"_fn}));
  std::vector<std::string> want = {"open p", "close p", "open p", "close p", "open a.dat"};
  for (int n = 0; n <= 10; ++n) {
    want.push_back("create a_" + std::to_string(n) + ".bmp");
    want.push_back("close a_" + std::to_string(n) + ".bmp");
  }
  // The archive stays open through all the outputs and is closed last, since the log has its only
  // close after the final image.
  want.push_back("close a.dat");
  EXPECT_EQ(fs.Log(), want);
  EXPECT_EQ(fs.Contents("a_3.bmp"_fn)->size(), 78u) << "an existing output is replaced whole";
  EXPECT_EQ(fs.Contents("a_11.bmp"_fn), nullptr);
}

TEST(ConversionRunTest, NoImagesWriteNothingButStillOpenEveryInput) {
  MemoryFileSystem fs = GoodInputs(0);
  EXPECT_FALSE(RunWith(fs, {"a.dat"_fn, "p"_fn, "p"_fn}));
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"open p", "close p", "open p", "close p",
                                                "open a.dat", "close a.dat"}));
  // The two names are the inputs "a.dat" and "p"; an archive without images leaves no output file
  // at all.
  EXPECT_EQ(fs.Names().size(), 2u);
}

TEST(ConversionRunTest, OutputFailureKeepsEarlierFilesAndStopsThere) {
  // A row of 3 pixels takes 9 bytes, padded to 12; two rows make 24, and 54 bytes of headers bring
  // the file to 78.
  const std::size_t bmp_size = 78;  // 3 x 2 frame
  struct Case {
    const char* what;
    std::size_t failing_image;
    bool refuse_create;  // else the disk fills up during the write
    IoFailure failure;
    std::size_t partial_size;
  };
  // A refused create and a full disk leave different traces: the first leaves no file for the
  // failing image, the second leaves one with the bytes that still fitted. The last case has room
  // for exactly five files, so image 5 is created but stays empty.
  const Case cases[] = {
      {"cannot create image 2", 2, true, IoFailure::kCreateOutput, 0},
      {"disk full at image 0", 0, false, IoFailure::kWrite, 10},
      {"disk full at image 5", 5, false, IoFailure::kWrite, 10},
      {"disk full right at image 5", 5, false, IoFailure::kWrite, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = GoodInputs(8);
    if (c.refuse_create) {
      fs.RefuseCreating(OutputName("a.dat"_fn, c.failing_image));
    } else {
      // Room for the files before the failing one plus a remainder. For image 5 with 10 bytes
      // over, that is 5 * 78 + 10 = 400: images 0 to 4 use 390 and image 5 fails after 10.
      fs.SetFreeSpace(c.failing_image * bmp_size + c.partial_size);
    }
    const std::optional<IoError> error = RunWith(fs, {"a.dat"_fn, "p"_fn, "p"_fn});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure(), c.failure);
    EXPECT_EQ(error->name(), OutputName("a.dat"_fn, c.failing_image));
    // Going through all eight numbers checks both sides of the failure: earlier files are
    // complete, and the ones after it were never created.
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
  // Colours hold red in the low byte and blue in the high one, while the file stores blue first.
  // Entry 200, 0xC0B0A0, therefore appears below as 0xC0, 0xB0, 0xA0, and entry 1 as 3, 2, 1.
  ColorTable colors{};
  colors[1] = 0x030201;  // red 1, green 2, blue 3
  colors[200] = 0xC0B0A0;
  MemoryFileSystem fs;
  // The stored image puts entries 1 and 200 at columns 1 and 2 of the top row. In the run-length
  // one, 0x81 skips two pixels and the first 0x01 draws entry 200 at column 2; the next pixel
  // would be column 3, outside the frame, and leaves no trace. Its height is 0, yet it still draws
  // a row.
  fs.AddFile("a.dat"_fn, BuildArchive(3, 2,
                                      {{1, 0, 2, 1, {1, 200}},                       // stored
                                       {0, 1, 1, 0, {0x81, 0x01, 200, 0x01, 1}}}));  // run-length
  fs.AddFile("low"_fn, BuildPalette(colors));
  fs.AddFile("high"_fn, BuildPalette(colors));
  ConvertArchive({"a.dat"_fn, "low"_fn, "high"_fn}, fs);

  // Both images have the frame's size, not their own, so one header serves both files. The 78 is
  // the file size, 54 the offset of the pixels, 3 and 2 the frame's sides, and the last 24 the
  // pixel bytes including padding.
  const Bytes header = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                        3,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 24, 0,
                        0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  auto with = [&](const Bytes& pixels) {
    Bytes file = header;
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  };
  // Bottom row first; blue, green, red; three bytes of padding per row.
  EXPECT_EQ(*fs.Contents("a_0.bmp"_fn),
            with({0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0,    0xFF, 0, 0, 0,  //
                  0xFF, 0, 0xFF, 3,    2, 1,    0xC0, 0xB0, 0xA0, 0, 0, 0}));
  EXPECT_EQ(*fs.Contents("a_1.bmp"_fn),
            with({0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xC0, 0xB0, 0xA0, 0, 0, 0,  //
                  0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0,    0xFF, 0, 0, 0}));
}

// The images of an archive, each decoded in turn into a frame of its own, freshly filled: what
// every output must hold, however the run shares frames and threads.
std::vector<Bytes> DecodedIntoFreshFrames(const test_support::RandomArchive& random) {
  MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
  FileStream archive = OpenInput(fs, "a.dat"_fn);
  const ArchiveIndex index = ReadArchiveIndex(archive);
  // The decoder is used for all images, as opposed to the frame, so the only thing kept apart here
  // is the picture being drawn into.
  PixelDecoder decoder(random.colors);
  std::vector<Bytes> files;
  for (std::size_t n = 0; n < index.image_count; ++n) {
    // The frame has to be declared inside the loop: one that outlived its image could carry pixels
    // over to the next, and the reference would then contain the very mistake it is meant to
    // expose.
    Frame frame;
    DrawImage(index, n, archive, decoder, frame);
    // The bytes are copied out because the frame ends with this iteration.
    files.emplace_back(frame.BmpFile().begin(), frame.BmpFile().end());
  }
  return files;
}

// Two things must not depend on the number of processors: the bytes of each file, checked against
// frames drawn one at a time, and the order in which files are opened and closed, checked against
// the first run.
TEST(ConversionRunTest, EveryThreadingWritesWhatFreshFramesGive) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const test_support::RandomArchive random = test_support::MakeRandomArchive(seed);
    const std::vector<Bytes> want = DecodedIntoFreshFrames(random);
    std::vector<std::string> first_log;
    for (const std::size_t processors : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << processors << " processors");
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      ConvertArchive(test_support::InMemoryInputs(), fs,
                     test_support::OptionsFor(ImageFormat::kBmp, processors, false));
      for (std::size_t n = 0; n < want.size(); ++n) {
        const Bytes* file = fs.Contents(OutputName("a.dat"_fn, n));
        ASSERT_NE(file, nullptr) << n;
        ASSERT_EQ(*file, want[n]) << "image " << n;
      }
      // The run with one processor sets the log that the runs with 2 and 4 must repeat. A log is
      // never empty after a run that went through, since the inputs were opened, so this happens
      // once per seed.
      if (first_log.empty()) first_log = fs.Log();
      EXPECT_EQ(fs.Log(), first_log) << "files opened in another order";
    }
  }
}

// With several threads, later images may be ready before an earlier one fails. The error, the log
// and the set of files must still be those of the run with one processor.
TEST(ConversionRunTest, FailuresStopEveryThreadingAtTheSameImage) {
  struct Case {
    const char* what;
    std::size_t refused;     // the image whose file cannot be created, or kNone
    std::size_t free_space;  // bytes that fit on the disk
  };
  // 99 lies past the 30 images of the archive, so it can stand for "none" without hiding a real
  // image number.
  constexpr std::size_t kNone = 99;
  const Case cases[] = {
      {"cannot create image 0", 0, SIZE_MAX}, {"cannot create image 13", 13, SIZE_MAX},
      {"disk full at once", kNone, 30},       {"disk full later", kNone, 500},
      {"disk full much later", kNone, 1500},
  };
  // A 7 x 9 frame gives BMP files of 54 + 9 * 24 = 270 bytes, so 30 free bytes end in image 0, 500
  // in image 1 and 1500 in image 5. PNG files fail too: signature, header, data and end chunks
  // need at least 57 bytes each, so thirty files cannot fit in 1500.
  const Bytes archive = BuildArchive(7, 9, test_support::OnePixelImages(30));
  for (const ImageFormat format : {ImageFormat::kBmp, ImageFormat::kPng}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (format == ImageFormat::kPng ? ", PNG" : ""));
      std::optional<IoError> first_error;
      std::vector<std::string> first_log;
      std::vector<FileName> first_names;
      for (const std::size_t processors : {1, 2, 4}) {
        SCOPED_TRACE(::testing::Message() << processors << " processors");
        MemoryFileSystem fs = test_support::InMemory(archive);
        // The name has to carry the extension of the format being written, or the refusal would
        // match no file and the run would go through.
        const FileName refused =
            OutputNames("a.dat"_fn, {}, format == ImageFormat::kPng ? ".png" : ".bmp")
                .For(c.refused);
        if (c.refused != kNone) fs.RefuseCreating(refused);
        fs.SetFreeSpace(c.free_space);
        const std::optional<IoError> error = test_support::CaughtIoError([&] {
          ConvertArchive(test_support::InMemoryInputs(), fs,
                         test_support::OptionsFor(format, processors));
        });
        ASSERT_TRUE(error.has_value());
        // The first pass, with one processor, only records the outcome; the others are compared
        // with it.
        if (!first_error) {
          first_error = error;
          first_log = fs.Log();
          first_names = fs.Names();
          continue;
        }
        EXPECT_EQ(error->failure(), first_error->failure());
        EXPECT_EQ(error->name(), first_error->name());
        EXPECT_EQ(fs.Log(), first_log);
        EXPECT_EQ(fs.Names(), first_names);
      }
    }
  }
}

TEST(ConversionRunTest, PngFilesShowTheBmpColoursWithMagentaTransparent) {
  // Random archives: both encodings, images over every edge, magenta palette entries, frames
  // with a side of 0. Every PNG file, read by another library than the one that wrote it, must
  // show exactly the BMP file's colours, with alpha 0 exactly where the BMP file is magenta.
  std::vector<test_support::RandomArchive> archives;
  for (std::uint32_t seed = 1; seed <= 16; ++seed)
    archives.push_back(test_support::MakeRandomArchive(seed));
  // And all 256 colours in one frame with magenta around them: too many for indices.
  Bytes every_index(256);
  // Each palette index occurs once, in a 32 x 8 image that leaves a margin in its 40 x 10 frame.
  // The 256 colours and the magenta margin make 257, one more than a PNG palette can hold.
  for (std::size_t i = 0; i < 256; ++i) every_index[i] = static_cast<std::uint8_t>(i);
  archives.push_back({BuildArchive(40, 10, {{2, 1, 32, 8, every_index}}), DistinctColors()});

  std::size_t indexed = 0;
  std::size_t rgba = 0;  // red, green and blue with a transparent colour
  for (const test_support::RandomArchive& random : archives) {
    SCOPED_TRACE(::testing::Message() << "archive " << (&random - archives.data()));
    MemoryFileSystem bmp_fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), bmp_fs,
                   test_support::OptionsFor(ImageFormat::kBmp, 1, false));
    // The BMP run is made once per archive, and each PNG run is held against it, both with one
    // processor and with several.
    for (const std::size_t processors : {1, 3}) {
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      ConvertArchive(test_support::InMemoryInputs(), fs,
                     test_support::OptionsFor(ImageFormat::kPng, processors, false));
      OutputNames bmp_names("a.dat"_fn);
      OutputNames png_names("a.dat"_fn, {}, ".png");
      // Two of the names are the inputs, so the rest are the images.
      const std::size_t images = bmp_fs.Names().size() - 2;
      // A frame with a side of 0 gives an empty BMP file. Since all images share the frame size,
      // image 0 speaks for the whole archive. An archive without images has no such file, and the
      // null check sends it on to the count below.
      if (bmp_fs.Contents(bmp_names.For(0)) != nullptr &&
          bmp_fs.Contents(bmp_names.For(0))->empty()) {
        EXPECT_EQ(fs.Names().size(), 2u) << "a frame without pixels gives no PNG file";
        continue;
      }
      ASSERT_EQ(fs.Names().size(), images + 2);
      for (std::size_t n = 0; n < images; ++n) {
        test_support::Picture bmp;
        test_support::PngPicture png;
        std::string error;
        ASSERT_TRUE(test_support::ReadBmp(*bmp_fs.Contents(bmp_names.For(n)), bmp, error)) << error;
        const Bytes* png_file = fs.Contents(png_names.For(n));
        ASSERT_NE(png_file, nullptr) << n;
        ASSERT_TRUE(test_support::ReadPng(*png_file, png, error)) << n << ": " << error;
        (png.indexed ? indexed : rgba) += 1;
        // Colours are compared for transparent pixels too, so these must still be stored as
        // magenta and not as some other colour under alpha 0.
        ASSERT_EQ(png.colors, bmp) << "image " << n;
        for (std::size_t i = 0; i < bmp.pixels.size(); ++i) {
          ASSERT_EQ(png.alpha[i], bmp.pixels[i] == kBackground ? 0 : 255) << n << ", pixel " << i;
        }
      }
    }
  }
  // Without these two counts the test could pass while one of the PNG forms was never written.
  EXPECT_GT(indexed, 0u) << "no picture took the indexed form";
  EXPECT_GT(rgba, 0u) << "no picture took the red, green and blue form";
}

// The options of a run that writes PNG files of entries (a sheet when `sheet`).
ConversionOptions IndexedOptions(std::size_t processors, bool sheet) {
  ConversionOptions options = test_support::OptionsFor(ImageFormat::kPng, processors, sheet);
  options.indexed = true;
  return options;
}

TEST(ConversionRunTest, IndexedPngFilesAndSheetsHoldTheTableAndShowTheColourFilesPixels) {
  // Random archives (repeated and magenta entries, frames with a side of 0), as PNG files (with
  // the manifest, and enlarged), sheet and pages. Read by another library, every indexed file shows
  // exactly the colour run's pixels, alpha included; read as stored, its palette is the whole table
  // in order and exactly its magenta entries are transparent; the sheet written a band of rows at a
  // time is the one encoder call of its values. Tables without a magenta entry give the colour
  // run's files.
  std::vector<test_support::RandomArchive> archives;
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    archives.push_back(test_support::MakeRandomArchive(seed));
  }
  // The same pictures with a table that has no magenta entry, which makes the indexed run fall
  // back to the colour run's files.
  archives.push_back({archives[0].archive, DistinctColors()});  // no magenta entry
  std::size_t indexed = 0;
  std::size_t without_magenta = 0;
  for (const test_support::RandomArchive& random : archives) {
    SCOPED_TRACE(::testing::Message() << "archive " << (&random - archives.data()));
    const bool has_magenta = TransparencyOfEntries(random.colors).has_value();
    without_magenta += has_magenta ? 0 : 1;
    // Two runs that differ in the `indexed` option, so a difference between their files comes from
    // that; the sheet forms also vary the band size on the indexed side.
    struct Form {
      const char* what;
      ConversionOptions colour;
      ConversionOptions entries;
    };
    std::vector<Form> forms;
    Form manifest{"files and manifest", test_support::OptionsFor(ImageFormat::kPng, 1),
                  IndexedOptions(1, false)};
    manifest.colour.manifest = manifest.entries.manifest = true;
    forms.push_back(manifest);
    Form scaled{"files at scale 3 on 3 processors", test_support::OptionsFor(ImageFormat::kPng, 3),
                IndexedOptions(3, false)};
    scaled.colour.scale = scaled.entries.scale = 3;
    forms.push_back(scaled);
    // A band size of 1 byte is less than any row and makes the bands as small as they get, while
    // kSheetBandBytes is the usual size. Only the indexed run gets the value, as the colour run is
    // just the reference for the pixels.
    for (const std::size_t band_bytes : {std::size_t{1}, kSheetBandBytes}) {
      Form sheet{"sheet", test_support::OptionsFor(ImageFormat::kPng, 1, true),
                 IndexedOptions(1, true)};
      sheet.entries.sheet_band_bytes = band_bytes;
      forms.push_back(sheet);
    }
    Form pages{"pages at scale 2", test_support::OptionsFor(ImageFormat::kPng, 1, true),
               IndexedOptions(1, true)};
    for (ConversionOptions* options : {&pages.colour, &pages.entries}) {
      // At scale 2 a limit of 520 admits pictures up to 260 pixels a side. Nothing here catches
      // ImageTooLargeError, so the limit must stay large enough for the archives used.
      options->max_size = 520;
      options->scale = 2;
    }
    forms.push_back(pages);
    for (const Form& form : forms) {
      SCOPED_TRACE(form.what);
      MemoryFileSystem colour_fs = test_support::InMemory(random.archive, random.colors);
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      ConvertArchive(test_support::InMemoryInputs(), colour_fs, form.colour);
      ConvertArchive(test_support::InMemoryInputs(), fs, form.entries);
      ASSERT_EQ(fs.Names(), colour_fs.Names());
      for (const FileName& name : fs.Names()) {
        const Bytes& file = *fs.Contents(name);
        const Bytes& colour_file = *colour_fs.Contents(name);
        // The inputs and the JSON files must be the same bytes in both runs, and so must the PNG
        // files when the table has no magenta. The length is tested first because "p" is shorter
        // than an extension: size() - 4 would wrap around and substr would throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png"_fn || !has_magenta) {
          ASSERT_EQ(file, colour_file) << FileNameToUtf8(name);
          continue;
        }
        SCOPED_TRACE(FileNameToUtf8(name));
        test_support::PngPicture png;
        test_support::PngPicture colour_png;
        std::string error;
        ASSERT_TRUE(test_support::ReadPng(file, png, error)) << error;
        ASSERT_TRUE(test_support::ReadPng(colour_file, colour_png, error)) << error;
        ASSERT_EQ(png.colors, colour_png.colors);
        ASSERT_EQ(png.alpha, colour_png.alpha);
        test_support::IndexedPng stored;
        ASSERT_TRUE(test_support::ReadIndexedPng(file, stored, error)) << error;
        ASSERT_EQ(stored.palette, std::vector<Color>(random.colors.begin(), random.colors.end()));
        for (std::size_t i = 0; i < 256; ++i) {
          // A PNG file may list fewer alpha values than palette entries, and the entries left out
          // are opaque, hence the 255.
          const std::uint8_t alpha = i < stored.alpha.size() ? stored.alpha[i] : 255;
          ASSERT_EQ(alpha, random.colors[i] == kBackground ? 0 : 255) << "entry " << i;
        }
        // The values just read are encoded again in one call, with the width as stride because
        // they are packed without padding. Equal bytes show that neither the bands nor the scaling
        // changed how the file is encoded.
        Bytes whole;
        PngEncoder().EncodeEntries(
            {stored.width, stored.height, stored.values.data(), stored.width}, random.colors,
            stored.alpha, whole);
        ASSERT_EQ(file, whole);
        ++indexed;
      }
    }
  }
  EXPECT_GT(indexed, 0u);
  EXPECT_GT(without_magenta, 0u) << "no table without a magenta entry";
}

// The colour comparison in other tests cannot see a mix-up between entries of the same colour, so
// this one looks at the stored values themselves.
TEST(ConversionRunTest, IndexedPicturesKeepWhichOfTwoEntriesOfOneColourEachPixelDrew) {
  // Entries 3 and 5 are both red; 200 and 250 are magenta, 200 the lowest: uncovered pixels
  // take it, and a drawn 250 stays 250.
  ColorTable colors = DistinctColors();
  colors[5] = colors[3];
  colors[200] = colors[250] = kBackground;
  // 4 x 1 stored at (1, 0); then run-length: skip 2, draw 5 and 3, end of row, end of image.
  const Bytes archive = BuildArchive(6, 2,
                                     {ArchiveImage(1, 0, 4, 1, {3, 5, 250, 7}),
                                      ArchiveImage(0, 1, 4, 1, {0x81, 0x02, 5, 3, 0x00, 0xFF})});
  // The values run from the top row down, six to a row. In image 0 the drawn 250 keeps its value
  // among uncovered 200s, although both are magenta. Image 1 has 5 and 3 at columns 2 and 3 of the
  // second row, after the skip of two.
  const std::vector<std::uint8_t> want_files[] = {
      {200, 3, 5, 250, 7, 200, 200, 200, 200, 200, 200, 200},
      {200, 200, 200, 200, 200, 200, 200, 200, 5, 3, 200, 200}};
  MemoryFileSystem fs = test_support::InMemory(archive, colors);
  ConvertArchive(test_support::InMemoryInputs(), fs, IndexedOptions(1, false));
  std::vector<Color> table(colors.begin(), colors.end());
  // The alpha list ends at the last transparent entry, 250, so it has 251 values although the
  // palette has 256.
  std::vector<std::uint8_t> alpha(251, 255);
  alpha[200] = alpha[250] = 0;
  OutputNames names("a.dat"_fn, {}, ".png");
  for (std::size_t n = 0; n < 2; ++n) {
    test_support::IndexedPng png;
    std::string error;
    ASSERT_TRUE(test_support::ReadIndexedPng(*fs.Contents(names.For(n)), png, error)) << error;
    EXPECT_EQ(png.values, want_files[n]) << "image " << n;
    EXPECT_EQ(png.palette, table);
    EXPECT_EQ(png.alpha, alpha);
  }
  // On the sheet each image is trimmed to its visible pixels: 3 5 250 7, and 5 3.
  MemoryFileSystem sheet_fs = test_support::InMemory(archive, colors);
  ConvertArchive(test_support::InMemoryInputs(), sheet_fs, IndexedOptions(1, true));
  test_support::IndexedPng sheet;
  std::string error;
  ASSERT_TRUE(test_support::ReadIndexedPng(*sheet_fs.Contents("a.png"_fn), sheet, error)) << error;
  // The place of each picture on the sheet is left open, so the values are counted instead. Image
  // 0 gives 3, 5, 250 and 7, image 1 gives 5 and 3: six drawn values, and the rest of the sheet
  // must be 200. The transparent 250 survives the trimming because it lies between visible pixels.
  std::multiset<int> values(sheet.values.begin(), sheet.values.end());
  EXPECT_EQ(values.count(3), 2u);
  EXPECT_EQ(values.count(5), 2u);
  EXPECT_EQ(values.count(7), 1u);
  EXPECT_EQ(values.count(250), 1u);
  EXPECT_EQ(values.size(), values.count(200) + 6) << "an entry that no image drew";
}

// A frame as a loader draws it from its sheet and JSON entry alone: the background, and the
// trimmed box from the sheet at its place, transparent pixels left out.
test_support::Picture FrameFromSheet(const test_support::PngPicture& sheet,
                                     const nlohmann::json& entry) {
  const int width = entry["sourceSize"]["w"];
  const int height = entry["sourceSize"]["h"];
  const auto& place = entry["frame"];
  const auto& box = entry["spriteSourceSize"];
  const int left = place["x"];
  const int top = place["y"];
  EXPECT_EQ(place["w"], box["w"]);
  EXPECT_EQ(place["h"], box["h"]);
  // The place comes from the JSON under test, so it is checked before it is used to index the
  // sheet. ADD_FAILURE does not leave the function, which is why an empty picture is returned.
  if (left < 0 || top < 0 || left + box["w"].get<int>() > sheet.colors.width ||
      top + box["h"].get<int>() > sheet.colors.height) {
    ADD_FAILURE() << "frame outside its sheet: " << place;
    return {};
  }
  test_support::Picture rebuilt = test_support::Background(width, height);
  for (int y = 0; y < box["h"].get<int>(); ++y) {
    for (int x = 0; x < box["w"].get<int>(); ++x) {
      const auto from = static_cast<std::size_t>((top + y) * sheet.colors.width + left + x);
      // The rebuilt frame already holds the background, so a transparent pixel is simply left as
      // it is.
      if (sheet.alpha[from] == 0) continue;
      // Sheet position and frame position differ by the trimming: a pixel at (x, y) of the box is
      // read at `place` plus (x, y) and written at the box's own corner plus (x, y).
      rebuilt.pixels[static_cast<std::size_t>((box["y"].get<int>() + y) * width +
                                              box["x"].get<int>() + x)] = sheet.colors.pixels[from];
    }
  }
  return rebuilt;
}

// Reads sheet pages back as a multi-pack loader does: from the JSON `first`, following
// meta.related_multi_packs, each frame taken from the page that names it and handed to
// `frame(n, picture)`. Every page is at most `max_size` a side (0: no limit) and says its scale.
// Returns the names of the pages read.
std::set<std::string> ReadPagesBack(
    MemoryFileSystem& fs, const std::string& first, int max_size, int scale,
    const std::function<void(std::size_t, const test_support::Picture&)>& frame) {
  // Pages still to be read. The order does not matter, because each frame is passed on with its
  // number.
  std::vector<std::string> pending = {first};
  std::set<std::string> pages;
  while (!pending.empty()) {
    const std::string page = pending.back();
    pending.pop_back();
    // Pages may name each other, so a page already read is skipped; otherwise the loop would not
    // end. The name goes in before the page is loaded, so a page that turns out to be missing is
    // in the returned set as well.
    if (!pages.insert(page).second) continue;
    SCOPED_TRACE(page);
    const Bytes* text = fs.Contents(AsciiFileName(page.c_str()));
    if (text == nullptr) {
      ADD_FAILURE() << "no page " << page;
      continue;
    }
    const nlohmann::json json = nlohmann::json::parse(text->begin(), text->end());
    // One sheet has no other pages to name.
    for (const auto& other : json["meta"].value("related_multi_packs", nlohmann::json::array())) {
      pending.push_back(other);
    }
    // The scale is written as a string in the JSON, "2" and not 2.
    EXPECT_EQ(json["meta"]["scale"], std::to_string(scale));
    const std::string image = json["meta"]["image"];
    test_support::PngPicture sheet;
    std::string error;
    const Bytes* png = fs.Contents(AsciiFileName(image.c_str()));
    if (png == nullptr || !test_support::ReadPng(*png, sheet, error)) {
      ADD_FAILURE() << "no picture " << image << ": " << error;
      continue;
    }
    EXPECT_EQ(json["meta"]["size"]["w"], sheet.colors.width);
    EXPECT_EQ(json["meta"]["size"]["h"], sheet.colors.height);
    if (max_size > 0) {
      EXPECT_LE(sheet.colors.width, max_size);
      EXPECT_LE(sheet.colors.height, max_size);
    }
    for (const auto& [key, entry] : json["frames"].items()) {
      SCOPED_TRACE(key);
      // The image number comes from the key, not from the position: "a_12.png" without its first
      // two characters is "12.png", and stoul stops at the dot and gives 12. This needs a
      // one-letter archive name, as in "a.dat".
      frame(std::stoul(key.substr(2)), FrameFromSheet(sheet, entry));
    }
  }
  return pages;
}

TEST(ConversionRunTest, EveryFrameRebuildsFromTheSheetAndItsJsonAlone) {
  // Random archives: images whose extra row and over-long rows draw outside their entry's box,
  // images with nothing visible, magenta palette entries, frames without pixels.
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const test_support::RandomArchive random = test_support::MakeRandomArchive(seed);
    MemoryFileSystem bmp_fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), bmp_fs,
                   test_support::OptionsFor(ImageFormat::kBmp, 1));
    MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), fs,
                   test_support::OptionsFor(ImageFormat::kPng, 0, true));
    ASSERT_EQ(fs.Names(), (std::vector<FileName>{"a.dat"_fn, "a.json"_fn, "a.png"_fn, "p"_fn}));

    test_support::PngPicture sheet;
    std::string error;
    ASSERT_TRUE(test_support::ReadPng(*fs.Contents("a.png"_fn), sheet, error)) << error;
    const Bytes& text = *fs.Contents("a.json"_fn);
    const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end());
    EXPECT_EQ(json["meta"]["image"], "a.png");
    EXPECT_EQ(json["meta"]["size"]["w"], sheet.colors.width);
    EXPECT_EQ(json["meta"]["size"]["h"], sheet.colors.height);
    const std::size_t images = bmp_fs.Names().size() - 2;
    ASSERT_EQ(json["frames"].size(), images);
    OutputNames bmp_names("a.dat"_fn);
    // `n` follows the loop over the frames. nlohmann::json goes through an object's keys in text
    // order, which agrees with the image numbers as long as they have a single digit, that is for
    // up to ten images.
    std::size_t n = 0;
    for (const auto& [key, entry] : json["frames"].items()) {
      SCOPED_TRACE(key);
      EXPECT_EQ(key, "a_" + std::to_string(n) + ".png") << "frames in image order";
      EXPECT_FALSE(entry["rotated"].get<bool>());
      const auto& box = entry["spriteSourceSize"];
      // The box an untrimmed frame would have. `trimmed` must be true exactly when the real box
      // differs from it.
      const nlohmann::json whole = {
          {"x", 0}, {"y", 0}, {"w", entry["sourceSize"]["w"]}, {"h", entry["sourceSize"]["h"]}};
      EXPECT_EQ(entry["trimmed"].get<bool>(), box != whole);
      const test_support::Picture rebuilt = FrameFromSheet(sheet, entry);
      const Bytes& bmp = *bmp_fs.Contents(bmp_names.For(n));
      // A frame without pixels has an empty BMP file to compare with, so only the number of
      // rebuilt pixels is checked.
      if (bmp.empty()) {
        EXPECT_EQ(rebuilt.pixels.size(), 0u);
      } else {
        test_support::Picture want;
        ASSERT_TRUE(test_support::ReadBmp(bmp, want, error)) << error;
        ASSERT_EQ(rebuilt, want);
      }
      ++n;
    }
  }
}

TEST(ConversionRunTest, SheetWrittenInBandsIsTheWholeSheetEncodedAtOnce) {
  // The whole sheet put together from the BMP files and the JSON's places, encoded in one call,
  // against the sheet written a band at a time: bands of one row cut through every picture,
  // bands of a few rows through some. Random archives, and all 256 colours alone (indices
  // without a transparent one) and beside a transparent pixel (red, green and blue).
  std::vector<test_support::RandomArchive> archives;
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    archives.push_back(test_support::MakeRandomArchive(seed));
  }
  Bytes all_colors(256);
  for (std::size_t i = 0; i < all_colors.size(); ++i) all_colors[i] = static_cast<std::uint8_t>(i);
  // A 16 x 16 image with each index once fills its sheet completely, which leaves 256 colours and
  // no transparent pixel. The next archive adds a 1 x 1 image, and the larger sheet then has
  // uncovered pixels, too many colours for a palette.
  archives.push_back(
      {BuildArchive(16, 16, {ArchiveImage(0, 0, 16, 16, all_colors)}), DistinctColors()});
  archives.push_back(
      {BuildArchive(16, 16,
                    {ArchiveImage(0, 0, 16, 16, all_colors), ArchiveImage(0, 0, 1, 1, {7})}),
       DistinctColors()});
  std::size_t indexed = 0;
  std::size_t keyed = 0;
  for (std::size_t a = 0; a < archives.size(); ++a) {
    SCOPED_TRACE(::testing::Message() << "archive " << a);
    const test_support::RandomArchive& random = archives[a];
    MemoryFileSystem bmp_fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), bmp_fs,
                   test_support::OptionsFor(ImageFormat::kBmp, 1));
    OutputNames bmp_names("a.dat"_fn);
    // The reference sheet, put together at the first band size and kept for the others, since the
    // band size must not change the picture or the bytes.
    Bytes whole;
    for (const std::size_t band_bytes : {std::size_t{1}, std::size_t{2000}, kSheetBandBytes}) {
      SCOPED_TRACE(band_bytes);
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      ConversionOptions options = test_support::OptionsFor(ImageFormat::kPng, 1, true);
      options.sheet_band_bytes = band_bytes;
      ConvertArchive(test_support::InMemoryInputs(), fs, options);
      if (whole.empty()) {
        const Bytes& text = *fs.Contents("a.json"_fn);
        const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end());
        const int width = json["meta"]["size"]["w"];
        const int height = json["meta"]["size"]["h"];
        // Rows are packed without the padding of a BMP file; the encoder is told the stride below.
        const auto stride = static_cast<std::size_t>(width) * kBmpBytesPerPixel;
        Bytes sheet(stride * static_cast<std::size_t>(height));
        // Places that no picture covers must be background before the pictures go in, as they are
        // in the sheet that was written.
        for (std::size_t i = 0; i < sheet.size(); i += kBmpBytesPerPixel) {
          PutPixel(sheet.data() + i, kBackground);
        }
        std::size_t n = 0;
        for (const auto& [key, entry] : json["frames"].items()) {
          test_support::Picture frame;
          std::string error;
          // The BMP files are taken in step with the frames, one per key, so the order of the keys
          // has to be the order of the images.
          ASSERT_TRUE(test_support::ReadBmp(*bmp_fs.Contents(bmp_names.For(n++)), frame, error));
          const auto& place = entry["frame"];
          const auto& box = entry["spriteSourceSize"];
          for (int y = 0; y < box["h"].get<int>(); ++y) {
            for (int x = 0; x < box["w"].get<int>(); ++x) {
              // Only the trimmed box is copied, from its place within the frame to its place on
              // the sheet. Row 2, column 5 of a sheet 10 pixels wide starts at byte 2 * 30 + 15 =
              // 75.
              PutPixel(sheet.data() + static_cast<std::size_t>(place["y"].get<int>() + y) * stride +
                           static_cast<std::size_t>(place["x"].get<int>() + x) * kBmpBytesPerPixel,
                       frame.At(box["x"].get<int>() + x, box["y"].get<int>() + y));
            }
          }
        }
        // The count after this call reads byte 25 of the file: 8 bytes of signature, 4 of chunk
        // length, 4 of chunk type, 4 each of width and height and 1 of bit depth come before the
        // colour type, where 3 means indexed.
        PngEncoder().Encode({width, height, sheet.data(), static_cast<std::ptrdiff_t>(stride)},
                            kBackground, whole);
        (whole[25] == 3 ? indexed : keyed) += 1;  // the header's colour type
      }
      ASSERT_EQ(*fs.Contents("a.png"_fn), whole);
    }
  }
  EXPECT_GT(indexed, 0u) << "no sheet took the indexed form";
  EXPECT_GT(keyed, 0u) << "no sheet took the red, green and blue form";
}

TEST(ConversionRunTest, EveryFrameRebuildsFromTheSheetPagesAndTheirJsonAlone) {
  // Read back as a multi-pack loader reads it: start from the first page's JSON, follow
  // meta.related_multi_packs, and take each frame from the page that names it.
  std::size_t refused = 0;
  std::size_t paged = 0;
  std::vector<test_support::RandomArchive> archives;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    archives.push_back(test_support::MakeRandomArchive(seed));
  }
  archives.push_back({BuildArchive(3, 2, test_support::OnePixelImages(40)), DistinctColors()});
  for (std::size_t a = 0; a < archives.size(); ++a) {
    SCOPED_TRACE(::testing::Message() << "archive " << a);
    const test_support::RandomArchive& random = archives[a];
    MemoryFileSystem bmp_fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), bmp_fs,
                   test_support::OptionsFor(ImageFormat::kBmp, 1));
    const std::size_t images = bmp_fs.Names().size() - 2;
    OutputNames bmp_names("a.dat"_fn);
    // Frames without pixels keep a default Picture here, which the comparison below recognises by
    // its empty pixel list.
    std::vector<test_support::Picture> want(images);
    for (std::size_t n = 0; n < images; ++n) {
      std::string error;
      const Bytes& bmp = *bmp_fs.Contents(bmp_names.For(n));
      if (!bmp.empty()) {
        ASSERT_TRUE(test_support::ReadBmp(bmp, want[n], error)) << error;
      }
    }
    // The limits go from 255 down to 3 so that some archives fit on one page, some need several
    // and some are refused.
    for (const int max_size : {255, 100, 40, 3}) {
      SCOPED_TRACE(max_size);
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      ConversionOptions options = test_support::OptionsFor(ImageFormat::kPng, 1, true);
      options.max_size = max_size;
      bool too_large = false;
      try {
        ConvertArchive(test_support::InMemoryInputs(), fs, options);
      } catch (const ImageTooLargeError&) {
        too_large = true;
      }
      bool any_too_large = false;
      for (const test_support::Picture& frame : want) {
        // What counts against the limit is the trimmed picture, not the frame: a single visible
        // pixel in a frame 200 wide fits a limit of 3. Boxes end one past the last pixel, so pixel
        // (4, 2) adds {4, 2, 5, 3}, one wide and one high. A picture exactly as large as the limit
        // is accepted.
        PixelBox box;
        for (int y = 0; y < frame.height; ++y) {
          for (int x = 0; x < frame.width; ++x) {
            if (frame.At(x, y) != kBackground) box = box.Union({x, y, x + 1, y + 1});
          }
        }
        any_too_large |= box.Width() > max_size || box.Height() > max_size;
      }
      // This holds in both directions: a run is refused if some picture is too large, and goes
      // through if none is.
      ASSERT_EQ(too_large, any_too_large);
      if (too_large) {
        // Only the inputs are there, so the sizes were checked before the first page was created.
        EXPECT_EQ(fs.Names().size(), 2u) << "written before the refusal";
        ++refused;
        continue;
      }
      std::vector<int> found(images, 0);
      const std::set<std::string> pages =
          ReadPagesBack(fs, "a-0.json", max_size, 1, [&](std::size_t n, const auto& rebuilt) {
            // ASSERT_LT leaves just this lambda, not the test, but that is enough to keep the
            // number from indexing past `found` and `want`.
            ASSERT_LT(n, images);
            ++found[n];
            if (want[n].pixels.empty()) {
              EXPECT_TRUE(rebuilt.pixels.empty());
            } else {
              EXPECT_EQ(rebuilt, want[n]);
            }
          });
      // A count per image catches both a frame that is missing and one that two pages hold.
      EXPECT_EQ(found, std::vector<int>(images, 1)) << "each frame on one page";
      // Nothing but the inputs and the pages.
      EXPECT_EQ(fs.Names().size(), 2 + 2 * pages.size());
      paged += pages.size() > 1;
    }
  }
  EXPECT_GT(refused, 0u) << "no image was larger than the limit";
  EXPECT_GT(paged, 0u) << "no archive took more than one page";
}

TEST(ConversionRunTest, ChosenFramesRebuildScaledFromTheSheetOrItsPagesAlone) {
  // --frames and --scale on one sheet and on pages: following related_multi_packs from the
  // first JSON, exactly the chosen images have a frame, once, each the BMP file's picture
  // enlarged; bands of one row cut through every enlarged picture.
  struct Case {
    const char* frames;
    int scale;
    int max_size;  // 0: one sheet
    std::size_t band_bytes;
  };
  // The cases mix open and closed frame ranges, scales from 2 to 8, one sheet and pages, and band
  // sizes; the small limits with large scales are there to bring about refusals.
  const Case cases[] = {
      {"1,3-5,9-", 2, 0, kSheetBandBytes},
      {"0-", 3, 0, 1},
      {"2,4-", 2, 60, kSheetBandBytes},
      {"0-6", 4, 90, 1},
      {"5-", 3, 17, 2000},
      {"0-", 8, 255, kSheetBandBytes},
  };
  std::vector<test_support::RandomArchive> archives;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    archives.push_back(test_support::MakeRandomArchive(seed));
  }
  archives.push_back({BuildArchive(3, 2, test_support::OnePixelImages(40)), DistinctColors()});
  std::size_t paged = 0;
  std::size_t refused = 0;
  for (std::size_t a = 0; a < archives.size(); ++a) {
    const test_support::RandomArchive& random = archives[a];
    MemoryFileSystem bmp_fs = test_support::InMemory(random.archive, random.colors);
    ConvertArchive(test_support::InMemoryInputs(), bmp_fs,
                   test_support::OptionsFor(ImageFormat::kBmp, 1));
    const std::size_t images = bmp_fs.Names().size() - 2;
    OutputNames bmp_names("a.dat"_fn);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "archive " << a << ", --frames " << c.frames
                                        << " --scale " << c.scale << " --max-size " << c.max_size);
      std::string error;
      ConversionOptions options = test_support::OptionsFor(ImageFormat::kPng, 1, true);
      // The result is dereferenced without a check, so each `frames` text in the table above must
      // be one that parses.
      options.frames = *FrameList::Parse(c.frames, error);
      options.scale = c.scale;
      options.max_size = c.max_size;
      options.sheet_band_bytes = c.band_bytes;
      const std::vector<std::size_t> chosen = options.frames.Chosen(images);
      std::vector<PixelBox> visible(images);
      std::vector<test_support::Picture> want(images);
      for (std::size_t n = 0; n < images; ++n) {
        const Bytes& bmp = *bmp_fs.Contents(bmp_names.For(n));
        if (bmp.empty()) continue;
        test_support::Picture frame;
        ASSERT_TRUE(test_support::ReadBmp(bmp, frame, error)) << error;
        // The picture is enlarged here independently of the converter: every pixel looks up its
        // source by integer division, so at scale 3 columns 3, 4 and 5 all show source column 1.
        want[n] = test_support::Background(frame.width * c.scale, frame.height * c.scale);
        for (int y = 0; y < want[n].height; ++y) {
          for (int x = 0; x < want[n].width; ++x) {
            const Color color = frame.At(x / c.scale, y / c.scale);
            want[n].pixels[static_cast<std::size_t>(y * want[n].width + x)] = color;
            // The visible box is measured on the enlarged picture, because that is the size the
            // limit applies to.
            if (color != kBackground) visible[n] = visible[n].Union({x, y, x + 1, y + 1});
          }
        }
      }
      MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
      try {
        ConvertArchive(test_support::InMemoryInputs(), fs, options);
      } catch (const ImageTooLargeError&) {
        bool any_too_large = false;
        // Only chosen images can justify a refusal; a large one that --frames leaves out must not
        // stop the run. The opposite mistake, a page over the limit, is caught by ReadPagesBack.
        for (const std::size_t n : chosen) {
          any_too_large |= visible[n].Width() > c.max_size || visible[n].Height() > c.max_size;
        }
        EXPECT_TRUE(c.max_size > 0 && any_too_large) << "refused without a reason";
        EXPECT_EQ(fs.Names().size(), 2u) << "written before the refusal";
        ++refused;
        continue;
      }
      std::vector<int> found(images, 0);
      const std::set<std::string> pages =
          ReadPagesBack(fs, c.max_size > 0 ? "a-0.json" : "a.json", c.max_size, c.scale,
                        [&](std::size_t n, const auto& rebuilt) {
                          ASSERT_LT(n, images);
                          ++found[n];
                          if (want[n].pixels.empty()) {
                            EXPECT_TRUE(rebuilt.pixels.empty());
                          } else {
                            EXPECT_EQ(rebuilt, want[n]);
                          }
                        });
      // The expected counts are 1 for chosen images and 0 for the others, so a frame that was not
      // asked for fails the test as well.
      std::vector<int> once(images, 0);
      for (const std::size_t n : chosen) once[n] = 1;
      EXPECT_EQ(found, once) << "not each chosen frame once";
      EXPECT_EQ(fs.Names().size(), 2 + 2 * pages.size()) << "files besides the sheets";
      paged += pages.size() > 1;
    }
  }
  EXPECT_GT(paged, 0u) << "no run took more than one page";
  EXPECT_GT(refused, 0u) << "no enlarged image was larger than the limit";
}

TEST(ConversionRunTest, SheetTooLargeToHoldIsRefusedBeforeAnythingIsWritten) {
  // 4,200 entries share one run-length picture that fills a 255 x 255 frame: more than 2^28
  // pixels of sheet from an archive of 70 KB.
  Bytes rows;
  // Each row draws 127 + 127 + 1 = 255 pixels in three runs, since 0x7F is the longest run used,
  // and ends with 0x00. There are 256 rows, one more than the entry's height, because a run-length
  // image draws an extra row.
  for (int row = 0; row <= 255; ++row) {
    rows.push_back(0x7F);
    rows.insert(rows.end(), 127, 1);
    rows.push_back(0x7F);
    rows.insert(rows.end(), 127, 2);
    rows.insert(rows.end(), {0x01, 3, 0x00});
  }
  // The offset just behind the index: 4 bytes and then 8 for each of the 4200 entries, 33,604 in
  // all. Every entry points there and brings no data of its own, so the rows must be appended
  // directly after the index.
  const std::uint32_t data_at = 4 + 8 * 4200;
  // The pictures cover 255 * 255 * 4200 = 273,105,000 pixels, just over 2^28 = 268,435,456. At
  // 4,128 entries or fewer they would stay under it, so the count cannot be lowered much.
  std::vector<ArchiveImage> images(4200, ArchiveImage(0, 0, 255, 255, {}, data_at));
  Bytes archive = BuildArchive(255, 255, images);
  archive.insert(archive.end(), rows.begin(), rows.end());
  MemoryFileSystem fs = test_support::InMemory(archive);
  EXPECT_THROW(ConvertArchive(test_support::InMemoryInputs(), fs,
                              test_support::OptionsFor(ImageFormat::kPng, 0, true)),
               SheetTooLargeError);
  // Still only the two inputs: the refusal comes before the sheet or its JSON is created.
  EXPECT_EQ(fs.Names().size(), 2u);
}

TEST(ConversionRunTest, ManifestIsTheListingWithEachFileAndItsVisibleBox) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const test_support::RandomArchive random = test_support::MakeRandomArchive(seed);
    MemoryFileSystem fs = test_support::InMemory(random.archive, random.colors);
    ConversionOptions options = test_support::OptionsFor(ImageFormat::kBmp, 0);
    options.manifest = true;
    ConvertArchive(test_support::InMemoryInputs(), fs, options);
    const Bytes& text = *fs.Contents("a.json"_fn);
    const nlohmann::json manifest = nlohmann::json::parse(text.begin(), text.end());

    // Without the two added fields, every image reads as the listing has it.
    const std::string listing = ListingJson("a.dat"_fn, ListArchive(fs, "a.dat"_fn)).Text();
    nlohmann::json trimmed = manifest;
    for (nlohmann::json& image : trimmed["images"]) {
      image.erase("file");
      image.erase("visible");
    }
    EXPECT_EQ(trimmed, nlohmann::json::parse(listing));

    OutputNames names("a.dat"_fn);
    for (std::size_t n = 0; n < manifest["images"].size(); ++n) {
      const nlohmann::json& image = manifest["images"][n];
      EXPECT_EQ(image["file"], "a_" + std::to_string(n) + ".bmp");
      // The box of the pixels that are not magenta, found in the file itself.
      const Bytes& bmp = *fs.Contents(names.For(n));
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!bmp.empty()) {
        test_support::Picture picture;
        std::string error;
        ASSERT_TRUE(test_support::ReadBmp(bmp, picture, error)) << error;
        bool any = false;
        for (int y = 0; y < picture.height; ++y) {
          for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) == kBackground) continue;
            // `any` marks whether a visible pixel has been seen. The first one sets all four
            // sides, as taking the minimum with the initial 0 would pin left and top to 0. Right
            // and bottom lie one past the pixel: (4, 2) alone gives x 4, y 2, w 1, h 1.
            left = any ? std::min(left, x) : x;
            top = any ? std::min(top, y) : y;
            right = any ? std::max(right, x + 1) : x + 1;
            bottom = any ? std::max(bottom, y + 1) : y + 1;
            any = true;
          }
        }
      }
      // A picture with nothing visible, or without pixels, leaves the sides at 0, so the manifest
      // must give it a box of all zeros.
      const nlohmann::json want = {
          {"x", left}, {"y", top}, {"w", right - left}, {"h", bottom - top}};
      EXPECT_EQ(image["visible"], want) << "image " << n;
    }
  }
}

}  // namespace
}  // namespace sprite2bmp
