// Fuzz target: the listing of any archive (the whole input), as text and as JSON, checked
// against the index it shows: one row per image, notes only where they belong, a JSON document
// that parses back to the same numbers.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "convert/archive_listing.h"
#include "fuzz_support.h"
#include "support/file_names.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::fuzz {
namespace {

constexpr const char kFuzzTarget[] = "listing_fuzzer";

// Under the sanitizers a listing of a few thousand images takes a second to write and parse
// back: the fuzzer keeps its pace on smaller ones, which take the same paths.
constexpr std::size_t kImageBudget = 256;

void Run(const std::uint8_t* data, std::size_t size) {
  MemoryFileSystem fs;
  fs.AddFile("a.dat"_fn, std::vector<std::uint8_t>(data, data + size));
  const ArchiveFacts listing = ListArchive(fs, "a.dat"_fn);
  const ArchiveIndex& index = listing.index;
  CHECK(listing.archive_size == static_cast<std::int64_t>(size), "wrong file size");

  CHECK(fs.Log() == std::vector<std::string>({"open a.dat", "close a.dat"}),
        "the listing opened more than the archive");

  if (index.image_count > kImageBudget) return;

  const std::string text = ListingText("a.dat"_fn, listing);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  const bool index_past_end = index.IndexEnd() > listing.archive_size;
  const std::size_t rows = index.image_count == 0 ? 0 : std::size_t{index.image_count} + 1;
  CHECK(lines == 1 + (index_past_end ? 1 : 0) + rows, "one row per image");
  CHECK(!text.empty() && text.back() == '\n', "the text ends within a line");

  const nlohmann::json document = nlohmann::json::parse(ListingJson("a.dat"_fn, listing).Text());
  CHECK(document["image_count"] == index.image_count, "JSON image count");
  CHECK(document["images"].size() == index.image_count, "JSON images");
  CHECK(document["notes"].empty() != index_past_end, "JSON archive notes");
  for (std::size_t n = 0; n < index.image_count; ++n) {
    const nlohmann::json& image = document["images"][n];
    CHECK(image["length"] == index.DataLength(n), "JSON length");
    CHECK(image["offset"] == static_cast<std::uint32_t>(index.entries[n].data_offset),
          "JSON offset");
    CHECK(image["notes"].size() == ImageNotes(listing, n).size(), "JSON image notes");
    const bool outside_file =
        index.entries[n].data_offset < 0 || index.entries[n].data_offset > listing.archive_size ||
        (index.DataLength(n) > 0 &&
         std::int64_t{index.entries[n].data_offset} + index.DataLength(n) > listing.archive_size);
    CHECK(index.DataOutsideFile(n, listing.archive_size) == outside_file, "data outside");
  }
}

}  // namespace
}  // namespace sprite2bmp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sprite2bmp::fuzz::Run(data, size);
  return 0;
}
