// Fuzz target: one whole conversion over the in-memory file system, with its result checked.
// Built with libFuzzer for fuzzing and with replay_main.cc to replay saved inputs.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "cli/frame_list.h"
#include "convert/convert_run.h"
#include "engine/output_name.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "io/io_error.h"
#include "support/bmp_reader.h"
#include "support/caught_error.h"
#include "support/conversion_fixture.h"
#include "support/memory_file_system.h"
#include "support/png_reader.h"

namespace sprite2bmp::fuzz {
namespace {

// One run costs about image_count x (frame file + archive size + the bookkeeping of one created
// file): every image is filled and saved whole, and run-length data may be read on to the end of
// the archive. Unchecked, a 600 KB input asks for 65,535 frames of 255 x 255, 12 GB of output,
// and one input would take minutes. Inputs over this budget are skipped so that the fuzzer keeps
// its pace (at most ten 255 x 255 frames or a thousand tiny ones); the hostile shapes at full
// size are covered by tests and measured in bench/hostile_bench.cc.
constexpr std::uint64_t kWorkBudget = 2u << 20;
// A fixed charge per image, so that frames without pixels still cost something: with a tiny
// archive and the BMP form, the budget of 2,097,152 ends just below 1,024 images, and the forms
// weighted by 8 end just below 128.
constexpr std::uint64_t kCostPerImage = 2048;

constexpr const char kFuzzTarget[] = "conversion_fuzzer";

// One fuzz input after decoding: which form of conversion to run, which fault to inject, and the
// bytes of the three input files. Split() fills it once, and both the set-up of a run and its
// checks read it, so they derive the same expectations from the same values.
struct Input {
  FileName archive_name;
  Form form = Form::kBmp;
  // With Form::kSheet (SheetChoice): pages of at most this many pixels a side, the images
  // SomeFrames() chooses, and the enlargement.
  int max_size = 0;
  bool some = false;
  // Stays 1 for every form but the sheet, so the work estimate can multiply by its square without
  // asking for the form.
  int scale = 1;
  bool indexed = false;  // PNG files and sheets of palette entries
  Fault fault = Fault::kNone;
  // Read differently by fault and form: modulo 3 it picks the input that cannot be opened, modulo
  // the image count the output that cannot be created, and as a plain number it is the free space
  // in bytes. The forms that take some images derive their choice from it as well.
  std::uint32_t parameter = 0;
  Bytes first_palette;
  Bytes second_palette;
  Bytes archive;
};

// Cuts the raw bytes into a fixed prefix, two palettes and the archive, in that order. No input is
// rejected: a missing prefix byte counts as 0, and files the data does not reach come out short or
// empty.
Input Split(const std::uint8_t* data, std::size_t size) {
  std::uint8_t prefix[kPrefixSize] = {};
  const std::size_t prefix_size = size < kPrefixSize ? size : kPrefixSize;
  for (std::size_t i = 0; i < prefix_size; ++i) prefix[i] = data[i];
  data += prefix_size;
  size -= prefix_size;

  Input input;
  // Three fields share the first byte: bits 0 to 2 the name, bits 3 and 4 the fault, bits 5 to 7
  // the form. 0x2B, for instance, gives name 3, fault 1 and form 1.
  input.archive_name = kArchiveNames[prefix[0] & 7];
  input.fault = static_cast<Fault>(prefix[0] >> 3 & 3);
  input.form = static_cast<Form>(prefix[0] >> 5 & 7);
  // 24 bits, high byte first, so at most 16,777,215.
  input.parameter = std::uint32_t{prefix[1]} << 16 | std::uint32_t{prefix[2]} << 8 | prefix[3];
  if (input.form == Form::kSheet) {
    // The sheet's own choices come from prefix[1] too, so the parameter gives up that byte's high
    // four bits and keeps 20, at most 1,048,575.
    input.parameter &= 0xFFFFF;
    input.scale = 1 + ((prefix[1] & kScaleBits) >> 4);
    input.some = (prefix[1] & kSomeImages) != 0;
    // At least the scale, so one enlarged pixel fits on a page, and above 0, which is how
    // CheckPictureRun() tells pages from a single sheet. Scale 2 with prefix[3] = 130 gives 2 +
    // 130 % 64 = 4.
    if ((prefix[1] & kPages) != 0) input.max_size = input.scale + prefix[3] % 64;
  }
  // Copies up to `wanted` bytes and moves past them. What remains is the limit, so a length larger
  // than the input cannot read beyond it, and the order of the calls below is the layout of the
  // input.
  auto take = [&](std::size_t wanted, Bytes& out) {
    const std::size_t n = wanted < size ? wanted : size;
    out.assign(data, data + n);
    data += n;
    size -= n;
  };
  // The top bit of prefix[4] is this flag and the other seven belong to the length of the first
  // palette: 0x83 0x00 means indexed and 768 bytes. The first palette can have up to 32,767 bytes,
  // the second up to 65,535.
  input.indexed = (prefix[4] & 0x80) != 0;
  take(std::size_t{prefix[4] & 0x7Fu} << 8 | prefix[5], input.first_palette);
  take(std::size_t{prefix[6]} << 8 | prefix[7], input.second_palette);
  // `size` has been reduced by the calls before, so the archive gets everything that is left.
  take(size, input.archive);
  return input;
}

// The header as the tool should see it, read here independently: bytes that are missing are 0.
struct Header {
  std::size_t image_count = 0;
  int frame_width = 0;
  int frame_height = 0;
  std::size_t bmp_size = 0;  // of every output file; 0 when the frame has a zero side
};

Header ReadHeader(const Bytes& archive) {
  auto at = [&](std::size_t i) -> std::size_t { return i < archive.size() ? archive[i] : 0; };
  Header header;
  // Two bytes, high byte first, then one byte for each side: 00 03 10 08 is 3 images of 16 x 8.
  header.image_count = at(0) << 8 | at(1);
  header.frame_width = static_cast<int>(at(2));
  header.frame_height = static_cast<int>(at(3));
  // With a side of 0 bmp_size stays 0, and the checks use that as the sign of a frame without
  // pixels.
  if (header.frame_width > 0 && header.frame_height > 0) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 has 15 bytes of colour and a
    // stride of (15 + 3) / 4 * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(header.frame_width) * 3 + 3) / 4 * 4;
    // 54 bytes are the two BMP headers, 14 and 40, before the pixels. A 5 x 2 frame makes a file
    // of 54 + 2 * 16 = 86 bytes.
    header.bmp_size = 54 + stride * static_cast<std::size_t>(header.frame_height);
  }
  return header;
}

// Everything before the last slash: "a/b/c" gives "a/b", and a name without a slash gives the
// empty string. CheckOutputs() compares the result for an output and for the archive.
std::string Folder(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string Show(const std::string& name, std::size_t n) {
  return name + " (image " + std::to_string(n) + ")";
}

// The failure the run must end with, if any, and the image it stops at.
struct Expected {
  bool fails = false;
  // This and the fields below describe the failure and mean nothing while `fails` is false.
  IoFailure failure = IoFailure::kOpenInput;
  FileName name;                  // the file the failure concerns
  std::size_t stop_image = 0;     // outputs before it are whole; none after it exist
  bool stop_file_exists = false;  // the partly written file of a failed write stays
  // Bytes that still fitted into the file of stop_image; looked at only when stop_file_exists is
  // set.
  std::size_t partial_size = 0;
};

// Predicts the end of a run that writes every image as BMP. This can be exact because the size of
// each file follows from the header alone; the compressed forms have no such prediction and are
// checked afterwards by CheckPictureRun() and CheckAnimationRun().
Expected ExpectedOutcome(const Input& input, const Header& header) {
  Expected expected;
  switch (input.fault) {
    case Fault::kNone:
      break;
    case Fault::kRefuseOpen: {
      // The order archive, first palette, second palette must match the one used where the fault
      // is set, or the wrong name would be expected. Stop image 0 says that no output exists when
      // an input does not open.
      const FileName names[] = {input.archive_name, kFirstPalette, kSecondPalette};
      expected = {true, IoFailure::kOpenInput, names[input.parameter % 3], 0, false, 0};
      break;
    }
    case Fault::kRefuseCreate:
      // Without images nothing is created, so the fault cannot strike; the test also keeps the
      // modulo from dividing by 0.
      if (header.image_count > 0) {
        const std::size_t n = input.parameter % header.image_count;
        expected = {true, IoFailure::kCreateOutput, OutputName(input.archive_name, n), n, false, 0};
      }
      break;
    case Fault::kDiskFull:
      // The parameter is the free space, and the run fails only if all files together need more.
      // Empty files need none, so a bmp_size of 0 rules a failure out and is kept away from the
      // division.
      if (header.bmp_size > 0 && input.parameter < header.image_count * header.bmp_size) {
        // With files of 86 bytes, 3 images and 200 bytes free, images 0 and 1 fit, and image 2
        // stops after 200 - 172 = 28 bytes. With exactly 172 bytes free it is image 2 again, now
        // with an empty file left behind.
        const std::size_t n = input.parameter / header.bmp_size;
        expected = {true,
                    IoFailure::kWrite,
                    OutputName(input.archive_name, n),
                    n,
                    true,
                    input.parameter % header.bmp_size};
      }
      break;
  }
  return expected;
}

// Checks in both directions: each file present must be an input, a whole output or the one file
// cut short, and each whole output expected must be present.
void CheckOutputs(const MemoryFileSystem& fs, const Input& input, const Header& header,
                  const Expected& expected) {
  // Images are written in order, so a failure at image n leaves exactly the n files 0 to n - 1
  // whole.
  const std::size_t written = expected.fails ? expected.stop_image : header.image_count;
  std::map<FileName, std::size_t> outputs;
  for (std::size_t n = 0; n < written; ++n) outputs[OutputName(input.archive_name, n)] = n;

  for (const FileName& name : fs.Names()) {
    if (name == input.archive_name || name == kFirstPalette || name == kSecondPalette) continue;
    CHECK(Folder(name) == Folder(input.archive_name),
          "written outside the archive's folder: " + name);
    const auto it = outputs.find(name);
    if (it == outputs.end()) {
      // The only name allowed beyond the whole outputs is that of the image whose write ran out of
      // space; a refused creation leaves no file at all.
      const bool partial =
          expected.stop_file_exists && name == OutputName(input.archive_name, expected.stop_image);
      CHECK(partial, "unexpected output " + name);
      CHECK(fs.Contents(name)->size() == expected.partial_size, "partly written file's size");
      continue;
    }
    const Bytes& file = *fs.Contents(name);
    // The BMP form still makes a file for a frame with a zero side, but an empty one, which
    // ReadBmp() must not be asked to read as a picture.
    if (header.bmp_size == 0) {
      CHECK(file.empty(), "frame with a zero side gave a non-empty file " + Show(name, it->second));
      continue;
    }
    test_support::Picture picture;
    std::string error;
    // Here the file's structure and its size in pixels are checked. BMP pixels serve as the
    // reference for the other forms.
    CHECK(test_support::ReadBmp(file, picture, error),
          "malformed " + Show(name, it->second) + ": " + error);
    CHECK(picture.width == header.frame_width && picture.height == header.frame_height,
          "wrong frame size in " + Show(name, it->second));
  }
  for (const auto& [name, n] : outputs) {
    CHECK(fs.Contents(name) != nullptr, "missing output " + Show(name, n));
  }
}

// The BMP files of a run without faults: what PNG files and the sheet must show.
std::vector<test_support::Picture> ReferencePictures(const Input& input, const Header& header) {
  // A file system of its own, so neither the fault of the checked run nor its outputs can touch
  // the reference.
  MemoryFileSystem fs;
  fs.AddFile(kFirstPalette, input.first_palette);
  fs.AddFile(kSecondPalette, input.second_palette);
  fs.AddFile(input.archive_name, input.archive);
  // Not wrapped in CaughtIoError(): no fault is set here, so no failure is expected and an
  // exception is left to leave the function.
  ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs,
                 test_support::OptionsFor(ImageFormat::kBmp, 1, false));
  std::vector<test_support::Picture> pictures(header.image_count);
  // A frame with a side of 0 gives empty BMP files: pictures without pixels.
  for (std::size_t n = 0; n < header.image_count && header.bmp_size > 0; ++n) {
    std::string error;
    CHECK(
        test_support::ReadBmp(*fs.Contents(OutputName(input.archive_name, n)), pictures[n], error),
        "reference BMP: " + error);
  }
  return pictures;
}

// Compares a PNG file with the picture of the same image read from its BMP file. BMP shows
// transparent pixels as magenta, the background colour, so alpha must be 0 exactly there and 255
// everywhere else.
void CheckPngFile(const Bytes& file, const test_support::Picture& want, const std::string& what) {
  test_support::PngPicture png;
  std::string error;
  CHECK(test_support::ReadPng(file, png, error), "malformed " + what + ": " + error);
  CHECK(png.colors == want, "other colours in " + what);
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    CHECK(png.alpha[i] == (want.pixels[i] == kBackground ? 0 : 255), "wrong alpha in " + what);
  }
}

// The images a form takes, worked out here: A and every image from B on.
std::vector<std::size_t> ExpectedChoice(const Input& input, const Header& header) {
  // Split() sets `some` only for the sheet; the other choosing forms are known by their form
  // alone. Anything else takes all images.
  if (input.form != Form::kAnimationSome && input.form != Form::kBmpSome &&
      input.form != Form::kPngSome && !input.some) {
    std::vector<std::size_t> all(header.image_count);
    for (std::size_t n = 0; n < all.size(); ++n) all[n] = n;
    return all;
  }
  // Both modulos below divide by the image count.
  if (header.image_count == 0) return {};
  // A is the parameter and B the parameter without its low byte, both modulo the image count. With
  // 10 images and 0x000503 = 1283, A is 3 and B is 5, so the choice is 3, 5, 6, 7, 8 and 9.
  std::set<std::size_t> chosen = {input.parameter % header.image_count};
  // B is below the image count, so the last image is in every choice. The set drops A when it is
  // also in the range and returns the numbers ascending, the order in which CheckAnimationFile()
  // expects the frames.
  for (std::size_t n = (input.parameter >> 8) % header.image_count; n < header.image_count; ++n) {
    chosen.insert(n);
  }
  return {chosen.begin(), chosen.end()};
}

// Turns the choice into text and parses it as a frame list, so the parser is exercised along with
// the conversion. The images it yields have to be those of ExpectedChoice(), which works them out
// without the text.
ConversionOptions ChoosingOptions(const Input& input, const Header& header, ImageFormat format) {
  ConversionOptions options = test_support::OptionsFor(format, 0);
  std::string error;
  const std::optional<FrameList> frames =
      FrameList::Parse(SomeFrames(input.parameter, header.image_count), error);
  CHECK(frames.has_value(), "the list of the chosen images does not parse: " + error);
  options.frames = *frames;
  return options;
}

// PNG files and the sheet: the run is checked against the BMP files of a run without faults.
// Their sizes are not known beforehand, so a full disk may stop the run at any image; whichever
// it is, the images before it are whole and none after it exists.
void CheckPictureRun(const Input& input, const Header& header, MemoryFileSystem& fs,
                     const std::optional<IoError>& error, bool too_large) {
  // Settled before the reference run: with an input that did not open there are no pictures to
  // compare, and only the three inputs may exist.
  if (input.fault == Fault::kRefuseOpen) {
    CHECK(error && error->failure() == IoFailure::kOpenInput, "an input held by another opened");
    CHECK(fs.Names().size() == 3, "outputs after an input did not open");
    return;
  }
  const std::vector<test_support::Picture> want = ReferencePictures(input, header);
  // The three inputs were put there before the run; whatever is beyond them the run has written.
  std::size_t outputs = fs.Names().size() - 3;
  // Every visible pixel of every chosen image is on the sheet or its pages once, as a square of
  // scale x scale: as many opaque pixels of each colour.
  std::map<Color, std::size_t> visible;
  // The longest side of any chosen image's visible box after enlargement. A box of 10 x 4 at scale
  // 3 gives 30, which fits pages of 30 but not of 29.
  int largest = 0;
  const auto square = static_cast<std::size_t>(input.scale * input.scale);
  for (const std::size_t n : ExpectedChoice(input, header)) {
    const test_support::Picture& picture = want[n];
    PixelBox box;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // The background is entered as well, with 0 added. The comparisons further down then also
        // demand that no opaque pixel has the background colour.
        visible[picture.At(x, y)] += picture.At(x, y) != kBackground ? square : 0;
        // The right and bottom edges are exclusive, so a single pixel is a box of 1 x 1.
        if (picture.At(x, y) != kBackground) box = box.Union({x, y, x + 1, y + 1});
      }
    }
    largest = std::max({largest, box.Width() * input.scale, box.Height() * input.scale});
  }
  if (input.form == Form::kSheet && input.max_size > 0) {
    // Holds in both directions: a refusal must have a chosen image that is too large, and an image
    // that is too large must lead to a refusal.
    CHECK(too_large == (largest > input.max_size), "an image larger than the pages refused or not");
    if (too_large) {
      // The refusal has to come before the first page is written, not after some of them.
      CHECK(outputs == 0, "pages written for an image larger than they may be");
      return;
    }
    // How many pages fit on a full disk depends on their compressed size, so only the kind of
    // failure is checked.
    if (error) {
      CHECK(input.fault == Fault::kDiskFull && error->failure() == IoFailure::kWrite,
            "the pages failed otherwise than on a full disk: " + error->name());
      return;
    }
    // Each page is a PNG file with a JSON file beside it. The even count gives the number of
    // pages, and the loop then finds each pair by its number from 0, so a gap in the numbering
    // fails.
    CHECK(outputs % 2 == 0 && outputs > 0, "not a JSON per page");
    std::map<Color, std::size_t> on_pages;
    for (std::size_t p = 0; p < outputs / 2; ++p) {
      const std::string suffix = "-" + std::to_string(p);
      const Bytes* page =
          fs.Contents(OutputNames(input.archive_name).Whole((suffix + ".png").c_str()));
      CHECK(page != nullptr, "page " + suffix + " missing");
      CHECK(
          fs.Contents(OutputNames(input.archive_name).Whole((suffix + ".json").c_str())) != nullptr,
          "JSON of page " + suffix + " missing");
      test_support::PngPicture png;
      std::string reason;
      CHECK(test_support::ReadPng(*page, png, reason), "malformed page: " + reason);
      CHECK(png.colors.width <= input.max_size && png.colors.height <= input.max_size,
            "a page larger than --max-size");
      for (std::size_t i = 0; i < png.alpha.size(); ++i) {
        // Adds 1 for an opaque pixel and 0 for a transparent one; the totals run over all pages,
        // since an image may be on any of them.
        on_pages[png.colors.pixels[i]] += png.alpha[i] != 0;
      }
    }
    for (const auto& [color, count] : visible) {
      CHECK(on_pages[color] == count, "the pages have another number of a visible colour");
    }
    return;
  }
  if (input.form == Form::kSheet) {
    const FileName sheet = OutputNames(input.archive_name).Whole(".png");
    const FileName description = OutputNames(input.archive_name).Whole(".json");
    if (error) {
      // The space may run out in either of the sheet's two files, so both names are accepted.
      CHECK(input.fault == Fault::kDiskFull && error->failure() == IoFailure::kWrite &&
                (error->name() == sheet || error->name() == description),
            "the sheet failed otherwise than on a full disk: " + error->name());
      return;
    }
    CHECK(outputs == 2 && fs.Contents(sheet) != nullptr && fs.Contents(description) != nullptr,
          "not one sheet and its description: " + sheet);
    test_support::PngPicture png;
    std::string reason;
    CHECK(test_support::ReadPng(*fs.Contents(sheet), png, reason), "malformed sheet: " + reason);
    std::map<Color, std::size_t> on_sheet;
    for (std::size_t i = 0; i < png.alpha.size(); ++i) {
      CHECK(png.alpha[i] == (png.colors.pixels[i] == kBackground ? 0 : 255), "sheet alpha");
      // Counted as on the pages: at scale 3, one visible pixel of an image has to appear as 9
      // opaque pixels of its colour.
      on_sheet[png.colors.pixels[i]] += png.alpha[i] != 0;
    }
    for (const auto& [color, count] : visible) {
      CHECK(on_sheet[color] == count, "the sheet has another number of a visible colour");
    }
    return;
  }
  OutputNames names(input.archive_name, {}, ".png");
  // Unlike the BMP form, PNG files are not made for frames without pixels, not even empty ones.
  // Nothing is created or written, so no fault on outputs can strike either.
  if (header.bmp_size == 0) {
    CHECK(!error && outputs == 0, "a frame without pixels gave PNG files or failed");
    return;
  }
  // The number of files that must be whole: all of them, or those before the image the run failed
  // on.
  std::size_t stop = header.image_count;
  if (error) {
    CHECK(input.fault != Fault::kNone, "PNG run failed without a fault: " + error->name());
    // Finds the image from the file name in the error, because the place where a full disk stops
    // compressed output is not predicted. Reaching the image count means that the name belongs to
    // no output.
    for (stop = 0; stop < header.image_count && names.For(stop) != error->name(); ++stop) {
    }
    CHECK(stop < header.image_count, "failure on no output: " + error->name());
    const IoFailure want_failure =
        input.fault == Fault::kRefuseCreate ? IoFailure::kCreateOutput : IoFailure::kWrite;
    CHECK(error->failure() == want_failure, "wrong failure on " + error->name());
    if (input.fault == Fault::kRefuseCreate) {
      // The same modulo with which the fault was set. The check before has already ruled out an
      // image count of 0.
      CHECK(stop == input.parameter % header.image_count, "refused on another image");
    } else {
      // A PNG file that could not be finished has to be gone, whereas the BMP form keeps its
      // partly written file.
      CHECK(fs.Contents(names.For(stop)) == nullptr, "a PNG file cut short stays");
    }
  }
  // The count here and the names in the loop below together prove that the outputs are exactly
  // images 0 to stop - 1.
  CHECK(outputs == stop, "PNG files other than those before the failure");
  for (std::size_t n = 0; n < stop; ++n) {
    const Bytes* file = fs.Contents(names.For(n));
    CHECK(file != nullptr, "missing PNG file " + Show(names.For(n), n));
    CheckPngFile(*file, want[n], Show(names.For(n), n));
  }
}

// The manifest of a run without faults: per image its BMP file's name, and the box of the pixels
// in that file that are not magenta, worked out here from the file alone.
void CheckManifestRun(const Input& input, const Header& header) {
  MemoryFileSystem fs;
  fs.AddFile(kFirstPalette, input.first_palette);
  fs.AddFile(kSecondPalette, input.second_palette);
  fs.AddFile(input.archive_name, input.archive);
  ConversionOptions options = test_support::OptionsFor(ImageFormat::kBmp, 0);
  // The manifest accompanies the BMP files and does not replace them, so the run writes both.
  options.manifest = true;
  const std::optional<IoError> error = test_support::CaughtIoError([&] {
    ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs, options);
  });
  CHECK(!error, "a run without faults failed on " + (error ? error->name() : ""));
  // Three inputs, one BMP file per image and the manifest, which is written even when there are no
  // images.
  CHECK(fs.Names().size() == 3 + header.image_count + 1, "not one file per image and a manifest");
  const Bytes* manifest = fs.Contents(OutputNames(input.archive_name).Whole(".json"));
  CHECK(manifest != nullptr, "no manifest");
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next check reports.
  const auto document = nlohmann::json::parse(manifest->begin(), manifest->end(), nullptr, false);
  CHECK(!document.is_discarded(), "the manifest is no JSON");
  const nlohmann::json& images = document["images"];
  // The size is settled before the loop, because indexing a constant JSON array past its end is
  // undefined.
  CHECK(images.is_array() && images.size() == header.image_count,
        "the manifest lists another number of images");
  for (std::size_t n = 0; n < header.image_count; ++n) {
    const FileName name = OutputName(input.archive_name, n);
    // Fuzzers run on POSIX, where a backslash or ":" is part of a file's name.
    const std::string file = name.substr(name.find_last_of('/') + 1);
    CHECK(images[n]["file"] == file, "the manifest names another file for " + Show(name, n));
    // Any visible pixel raises `right` to at least 1, so a `right` of 0 after the loops means that
    // there was none, and the INT_MAX starts are then not used.
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    if (header.bmp_size > 0) {
      test_support::Picture picture;
      std::string reason;
      CHECK(test_support::ReadBmp(*fs.Contents(name), picture, reason), "malformed BMP: " + reason);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          if (picture.At(x, y) == kBackground) continue;
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
      }
    }
    // Turns exclusive edges into width and height: visible pixels at (2, 1) and (4, 3) give edges
    // 2, 1, 5 and 4, hence x 2, y 1, w 3, h 3. An image with nothing visible is listed with four
    // zeros.
    const nlohmann::json visible =
        right == 0
            ? nlohmann::json{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}
            : nlohmann::json{{"x", left}, {"y", top}, {"w", right - left}, {"h", bottom - top}};
    CHECK(images[n]["visible"] == visible, "another visible box for " + Show(name, n));
  }
}

// BMP or PNG files of some images, without faults: exactly the chosen ones, under their own
// numbers, each what the whole run writes for it.
void CheckSomeFilesRun(const Input& input, const Header& header) {
  // The fault in the input is left out here, so any failure counts as an error of the run.
  MemoryFileSystem fs;
  fs.AddFile(kFirstPalette, input.first_palette);
  fs.AddFile(kSecondPalette, input.second_palette);
  fs.AddFile(input.archive_name, input.archive);
  const bool png = input.form == Form::kPngSome;
  ConversionOptions options =
      ChoosingOptions(input, header, png ? ImageFormat::kPng : ImageFormat::kBmp);
  // Pictures of entries show the colours, and the alpha, that PNG files of colours show.
  options.indexed = input.indexed;
  const std::optional<IoError> error = test_support::CaughtIoError([&] {
    ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs, options);
  });
  CHECK(!error, "a run of some images failed on " + (error ? error->name() : ""));
  const std::vector<std::size_t> chosen = ExpectedChoice(input, header);
  // Frames with a zero side still give empty BMP files but no PNG files.
  const bool files = !png || header.bmp_size > 0;
  // With this count, finding each chosen name below also proves that no other image was written.
  CHECK(fs.Names().size() == 3 + (files ? chosen.size() : 0), "not one file per chosen image");
  if (!files) return;
  const std::vector<test_support::Picture> want = ReferencePictures(input, header);
  OutputNames names(input.archive_name, {}, png ? ".png" : ".bmp");
  // `n` is the image's number in the archive, used both for the file name and for the reference;
  // files renumbered from 0 would not be found.
  for (const std::size_t n : chosen) {
    const Bytes* file = fs.Contents(names.For(n));
    CHECK(file != nullptr, "missing file of a chosen image " + Show(names.For(n), n));
    if (png) {
      CheckPngFile(*file, want[n], Show(names.For(n), n));
    } else if (header.bmp_size == 0) {
      CHECK(file->empty(), "a frame with a zero side gave a non-empty file");
    } else {
      test_support::Picture picture;
      std::string reason;
      CHECK(test_support::ReadBmp(*file, picture, reason), "malformed BMP: " + reason);
      CHECK(picture == want[n], "another picture in " + Show(names.For(n), n));
    }
  }
}

// PNG stores its numbers high byte first: 00 00 01 2C is 300. Each byte is widened before the
// shift, since a promoted byte of 0x80 or more shifted by 24 would run into the sign of an int.
// The caller makes sure that four bytes are there.
std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Inflates one frame's data and undoes the row filters: the colours, row by row.
std::vector<Color> FrameColors(const Bytes& data, int width, int height, const std::string& what) {
  // Each row is one filter byte and then three bytes per pixel, so a width of 2 takes 7 bytes.
  const std::size_t row = 1 + 3 * static_cast<std::size_t>(width);
  Bytes raw(row * static_cast<std::size_t>(height));
  uLongf size = raw.size();
  // The buffer has exactly the expected size: longer data makes uncompress() fail, and shorter
  // data is caught by comparing the sizes.
  CHECK(uncompress(raw.data(), &size, data.data(), data.size()) == Z_OK && size == raw.size(),
        "the data of " + what + " does not inflate to its rows");
  std::vector<Color> colors;
  // PNG defines the row above the first one as zeros.
  Bytes previous(row - 1, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = raw.data() + static_cast<std::size_t>(y) * row;
    const std::uint8_t filter = line[0];
    CHECK(filter <= 4, "an unknown row filter in " + what);
    std::uint8_t* pixel = line + 1;
    // Works in place from left to right: the byte three back, the same colour of the pixel before,
    // must already be restored when it is used. The first pixel has no neighbour to the left and
    // uses 0.
    for (std::size_t i = 0; i + 1 < row; ++i) {
      const int left = i >= 3 ? pixel[i - 3] : 0;
      const int up = previous[i];
      const int up_left = i >= 3 ? previous[i - 3] : 0;
      int predicted = 0;
      if (filter == 1) predicted = left;
      if (filter == 2) predicted = up;
      // The sum is an int, so 255 + 255 does not wrap before the division, which rounds down.
      if (filter == 3) predicted = (left + up) / 2;
      if (filter == 4) {
        // The Paeth filter takes the neighbour closest to left + up - up_left, and ties go to
        // left, then up. For 10, 20 and 12, p is 18 and the distances are 8, 2 and 6, so 20 is
        // predicted.
        const int p = left + up - up_left;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left;
      }
      // The filters count modulo 256, so the cast has to wrap: 250 + 10 becomes 4.
      pixel[i] = static_cast<std::uint8_t>(pixel[i] + predicted);
    }
    // Keeps the restored bytes, not the filtered ones, for the next row to build on.
    previous.assign(pixel, pixel + row - 1);
    for (int x = 0; x < width; ++x) {
      colors.push_back(MakeColor(pixel[3 * x], pixel[3 * x + 1], pixel[3 * x + 2]));
    }
  }
  return colors;
}

// The animation, read chunk by chunk here: the header, the transparent colour, the loop and
// frame count, the frame controls in sequence, and every frame's pixels those of its image.
void CheckAnimationFile(const Bytes& file, const Header& header,
                        const std::vector<std::size_t>& chosen,
                        const std::vector<test_support::Picture>& want) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  CHECK(file.size() >= 8 && std::equal(kSignature, kSignature + 8, file.begin()),
        "the animation has no PNG signature");
  std::vector<std::string> types;
  // One numbering runs through both fcTL and fdAT chunks. Two frames with one data chunk each read
  // fcTL 0, IDAT, fcTL 1, fdAT 2.
  std::uint32_t next_sequence = 0;
  // Counts the frame controls seen, so the current frame has index frame - 1, and 0 means that
  // none has begun.
  std::size_t frame = 0;
  Bytes data;
  bool ended = false;
  // Compares the frame collected so far with its image. Its compressed data may be spread over
  // several chunks, so this waits until the next frame control or the end chunk; at the first
  // frame control there is nothing to compare yet.
  auto finish_frame = [&] {
    if (frame == 0 || data.empty()) return;
    const std::size_t k = frame - 1;
    CHECK(k < chosen.size(), "more frames than images chosen");
    const std::string what = "frame " + std::to_string(k);
    CHECK(
        FrameColors(data, header.frame_width, header.frame_height, what) == want[chosen[k]].pixels,
        what + " is not its image");
    data.clear();
  };
  for (std::size_t at = 8; at < file.size();) {
    // A chunk has 12 bytes besides its data: length, type and CRC, 4 each. Nothing may follow the
    // end chunk.
    CHECK(!ended && at + 12 <= file.size(), "bytes after the end chunk or a cut chunk");
    const std::uint32_t length = BigEndian32(&file[at]);
    // Must come before the body and the CRC are read, since the length is taken from the file.
    CHECK(at + 12 + length <= file.size(), "a chunk runs past the end of the animation");
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint8_t* body = &file[at + 8];
    // The CRC covers the type and the data but not the length, hence the start at at + 4 and the 4
    // bytes more.
    CHECK(crc32(0, &file[at + 4], 4 + length) == BigEndian32(body + length),
          "wrong CRC of chunk " + type);
    if (type == "IHDR") {
      // Bit depth 8 and colour type 2 mean three bytes per pixel, which FrameColors() takes for
      // granted.
      CHECK(length == 13 && BigEndian32(body) == std::uint32_t(header.frame_width) &&
                BigEndian32(body + 4) == std::uint32_t(header.frame_height) && body[8] == 8 &&
                body[9] == 2,
            "the header is not 8-bit red, green and blue of the frame's size");
    } else if (type == "tRNS") {
      // The key has 16 bits per colour even in an 8-bit picture, so 255 is stored as 0, 255.
      const Bytes key(body, body + length);
      CHECK(key == Bytes({0, 255, 0, 0, 0, 255}), "the transparent colour is not magenta");
    } else if (type == "acTL") {
      // The first number is the frame count; 0 in the second means endless repetition.
      CHECK(length == 8 && BigEndian32(body) == chosen.size() && BigEndian32(body + 4) == 0,
            "the animation control does not say every frame, looping for ever");
    } else if (type == "fcTL") {
      // A new frame control completes the frame before it, which must be compared before `frame`
      // moves on.
      finish_frame();
      CHECK(length == 26 && BigEndian32(body) == next_sequence++, "a frame control out of order");
      // Size, offsets, and then the dispose and blend bytes: 0 for both leaves the frame in place
      // and overwrites all of the old one, transparent pixels included.
      CHECK(BigEndian32(body + 4) == std::uint32_t(header.frame_width) &&
                BigEndian32(body + 8) == std::uint32_t(header.frame_height) &&
                BigEndian32(body + 12) == 0 && BigEndian32(body + 16) == 0 && body[24] == 0 &&
                body[25] == 0,
            "a frame does not cover the whole picture and replace the one before");
      // Numerator and denominator have two bytes each: 00 01 over 00 0A.
      CHECK(body[20] == 0 && body[21] == 1 && body[22] == 0 && body[23] == 10,
            "a delay other than 1/10 s");
      ++frame;
    } else if (type == "IDAT") {
      // Frame 1 keeps its data in IDAT, where viewers without animation look for the picture;
      // later frames must use fdAT.
      CHECK(frame == 1, "image data outside the first frame");
      data.insert(data.end(), body, body + length);
    } else if (type == "fdAT") {
      CHECK(frame > 1 && length >= 4 && BigEndian32(body) == next_sequence++,
            "frame data out of order");
      // The first four bytes are the sequence number and not part of the compressed stream.
      data.insert(data.end(), body + 4, body + length);
    } else if (type == "IEND") {
      // No frame control follows the last frame, so the end chunk completes it.
      finish_frame();
      ended = true;
    }
    types.push_back(type);
    at += 12 + length;
  }
  // Catches a missing end chunk and frames that are too few or too many.
  CHECK(ended && frame == chosen.size(), "not one frame per chosen image and an end");
  CHECK(types.size() > 3 && types[0] == "IHDR" && types[1] == "tRNS" && types[2] == "acTL",
        "the header, transparency and animation control do not come first");
}

// The run's three inputs with the fault `input` asks for; a kRefuseCreate fault refuses
// `output` (nothing when it is empty).
MemoryFileSystem FaultyInputs(const Input& input, const FileName& output) {
  // The forms that write PNG files share this set-up. All three inputs are added first and the
  // fault is set afterwards.
  MemoryFileSystem fs;
  fs.AddFile(kFirstPalette, input.first_palette);
  fs.AddFile(kSecondPalette, input.second_palette);
  fs.AddFile(input.archive_name, input.archive);
  switch (input.fault) {
    case Fault::kNone:
      break;
    case Fault::kRefuseOpen:
      // 0, 1 and 2 stand for the archive, the first and the second palette, as in
      // ExpectedOutcome().
      fs.RefuseOpening(input.parameter % 3 == 0   ? input.archive_name
                       : input.parameter % 3 == 1 ? FileName(kFirstPalette)
                                                  : FileName(kSecondPalette));
      break;
    case Fault::kRefuseCreate:
      if (!output.empty()) fs.RefuseCreating(output);
      break;
    case Fault::kDiskFull:
      fs.SetFreeSpace(input.parameter);
      break;
  }
  return fs;
}

// Runs the animation of all or of the chosen images. The checks go from the outcome known in
// advance to the open one: an unopened input, nothing to animate, a refused file, a full disk, and
// last the contents of the finished animation.
void CheckAnimationRun(const Input& input, const Header& header) {
  const FileName name = OutputNames(input.archive_name).Whole(".png");
  MemoryFileSystem fs = FaultyInputs(input, name);
  ConversionOptions options = input.form == Form::kAnimationSome
                                  ? ChoosingOptions(input, header, ImageFormat::kPng)
                                  : test_support::OptionsFor(ImageFormat::kPng, 0);
  options.animate = true;
  const std::optional<IoError> error = test_support::CaughtIoError([&] {
    ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs, options);
  });
  const std::vector<std::size_t> chosen = ExpectedChoice(input, header);
  // Without frames or pixels there must be no file, and then a refused creation or a full disk has
  // nothing to act on. The unopened input is tested before this, since it has to fail the run even
  // then.
  const bool written = header.bmp_size > 0 && !chosen.empty();
  if (input.fault == Fault::kRefuseOpen) {
    CHECK(error && error->failure() == IoFailure::kOpenInput, "an input held by another opened");
    CHECK(fs.Names().size() == 3, "an animation after an input did not open");
    return;
  }
  if (!written) {
    CHECK(!error && fs.Names().size() == 3, "an animation without frames or pixels");
    return;
  }
  if (input.fault == Fault::kRefuseCreate) {
    CHECK(error && error->failure() == IoFailure::kCreateOutput && error->name() == name,
          "the animation was created though refused");
    return;
  }
  // The compressed size is not known beforehand, so a full disk may or may not be noticed; both
  // outcomes are accepted if the failure is a write to this file.
  if (error) {
    CHECK(input.fault == Fault::kDiskFull && error->failure() == IoFailure::kWrite &&
              error->name() == name,
          "the animation failed otherwise than on a full disk: " + error->name());
    return;
  }
  CHECK(fs.Names().size() == 4 && fs.Contents(name) != nullptr, "not one animation: " + name);
  CheckAnimationFile(*fs.Contents(name), header, chosen, ReferencePictures(input, header));
}

}  // namespace
}  // namespace sprite2bmp::fuzz

// Decodes one input, skips it if it would cost too much, and hands it to the check for its form.
// Each run builds its own file system, so nothing carries over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sprite2bmp;
  using namespace sprite2bmp::fuzz;
  const Input input = Split(data, size);
  const Header header = ReadHeader(input.archive);
  // PNG files and the sheet cost a reference run besides, and compression.
  const std::uint64_t work = header.image_count *
                             (header.bmp_size + input.archive.size() + kCostPerImage) *
                             (input.form == Form::kBmp        ? 1
                              : input.form == Form::kManifest ? 2
                                                              : 8) *
                             static_cast<std::uint64_t>(input.scale * input.scale);
  // Three images with files of 86 bytes and an archive of 100 cost 3 * (86 + 100 + 2048) = 6,702
  // as BMP, but 32 times that, 214,464, as a sheet at scale 2. An archive of no images costs 0 and
  // is run at any size.
  if (work > kWorkBudget) return -1;  // -1: keep it out of the corpus
  if (input.form == Form::kAnimation || input.form == Form::kAnimationSome) {
    CheckAnimationRun(input, header);
    return 0;
  }
  if (input.form == Form::kBmpSome || input.form == Form::kPngSome) {
    CheckSomeFilesRun(input, header);
    return 0;
  }
  if (input.form == Form::kManifest) {
    CheckManifestRun(input, header);
    return 0;
  }

  // The animations, the choosing forms and the manifest have returned by now, so this leaves the
  // sheet and the PNG file per image.
  if (input.form != Form::kBmp) {
    // With no images there is no output to refuse and nothing to divide by, so the empty name is
    // passed, which refuses nothing.
    MemoryFileSystem fs = FaultyInputs(input, header.image_count == 0
                                                  ? FileName()
                                                  : OutputNames(input.archive_name, {}, ".png")
                                                        .For(input.parameter % header.image_count));
    ConversionOptions options = input.some ? ChoosingOptions(input, header, ImageFormat::kPng)
                                           : test_support::OptionsFor(ImageFormat::kPng, 0);
    options.sheet = input.form == Form::kSheet;
    options.indexed = input.indexed;
    options.max_size = input.max_size;
    options.scale = input.scale;
    bool too_large = false;
    const std::optional<IoError> error = test_support::CaughtIoError([&] {
      // Caught inside the lambda because this refusal is a proper outcome and not an IoError;
      // CheckPictureRun() decides whether it was due.
      try {
        ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs, options);
      } catch (const ImageTooLargeError&) {
        too_large = true;
      }
    });
    CheckPictureRun(input, header, fs, error, too_large);
    return 0;
  }
  MemoryFileSystem fs;
  fs.AddFile(kFirstPalette, input.first_palette);
  fs.AddFile(kSecondPalette, input.second_palette);
  fs.AddFile(input.archive_name, input.archive);
  // Worked out before the run from the input and the header alone, so the result cannot influence
  // what is expected.
  const Expected expected = ExpectedOutcome(input, header);
  switch (input.fault) {
    case Fault::kNone:
      break;
    case Fault::kRefuseOpen:
      if (input.parameter % 3 == 0) fs.RefuseOpening(input.archive_name);
      if (input.parameter % 3 == 1) fs.RefuseOpening(kFirstPalette);
      if (input.parameter % 3 == 2) fs.RefuseOpening(kSecondPalette);
      break;
    case Fault::kRefuseCreate:
      // `fails` is false here only when there are no images; otherwise stop_image is the image
      // whose file is to be refused.
      if (expected.fails) fs.RefuseCreating(OutputName(input.archive_name, expected.stop_image));
      break;
    case Fault::kDiskFull:
      fs.SetFreeSpace(input.parameter);
      break;
  }

  const std::optional<IoError> error = test_support::CaughtIoError([&] {
    ConvertArchive({input.archive_name, kFirstPalette, kSecondPalette}, fs);
  });
  // An error has to match the prediction in kind and file. The check after this block covers the
  // opposite case, a run that succeeded although it should have failed.
  if (error) {
    CHECK(expected.fails, "unexpected failure on " + error->name());
    CHECK(error->failure() == expected.failure, "wrong failure on " + error->name());
    CHECK(error->name() == expected.name, "failure on the wrong file: " + error->name());
  }
  CHECK(error.has_value() == expected.fails,
        "the run did not fail at image " + std::to_string(expected.stop_image));

  // The inputs are left as they were and released, also after a failure.
  const bool held_input = input.fault == Fault::kRefuseOpen;
  for (const auto& [name, bytes] : {std::pair{FileName(kFirstPalette), &input.first_palette},
                                    std::pair{FileName(kSecondPalette), &input.second_palette},
                                    std::pair{input.archive_name, &input.archive}}) {
    CHECK(*fs.Contents(name) == *bytes, "input changed: " + name);
    // The input that was refused cannot be opened here either, so it alone is left out; for that
    // fault expected.name is its name.
    if (!held_input || expected.name != name) {
      CHECK(fs.OpenForReading(name) != nullptr, "input left open: " + name);
    }
  }
  // Also after an expected failure: the outputs before the stop must be whole and none may come
  // after it.
  CheckOutputs(fs, input, header, expected);
  return 0;
}
