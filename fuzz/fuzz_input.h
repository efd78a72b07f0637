// How one fuzz input is laid out: an 8-byte prefix, the two palette files, then the archive.
//
//   byte 0     bits 0-2: which archive name (kArchiveNames); bits 3-4: which fault (Fault);
//              bits 5-7: what is written (Form)
//   bytes 1-3  the fault's parameter, big-endian; with Form::kSheet, bits 4-7 of byte 1 are the
//              sheet's own (SheetChoice) and the parameter is the 20 bits left
//   bytes 4-5  length of the first palette file, big-endian (cut to what is there), of bits 0-6
//              of byte 4; bit 7 of byte 4 asks the PNG forms for pictures of entries (--indexed)
//   bytes 6-7  length of the second palette file, likewise
//   then       the first palette file, the second, and the archive: every byte that is left
//
// Missing prefix bytes count as 0, so every input means something.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sprite2bmp::fuzz {

using Bytes = std::vector<std::uint8_t>;

/// Archive names with and without folders and extensions; outputs must stay in their folder.
inline constexpr std::array<const char*, 8> kArchiveNames = {
    "pack.dat", "d/pack.dat", "d/old.set/pack", "d/e/x.", "pack", "d/a:b", "d/c\\e.f", "d/.dat"};
inline constexpr const char* kFirstPalette = "low.pal";
inline constexpr const char* kSecondPalette = "d/high.pal";

enum class Form : std::uint8_t {
  kBmp = 0,            // a BMP file per image, as the classic run writes them
  kPng = 1,            // a PNG file per image
  kSheet = 2,          // one sprite sheet, or its pages (SheetChoice)
  kManifest = 3,       // BMP files and the manifest, without faults
  kAnimation = 4,      // one animated PNG file of every image
  kAnimationSome = 5,  // one animated PNG file of the images --frames chooses (SomeFrames)
  kBmpSome = 6,        // BMP files of the images chosen, without faults
  kPngSome = 7,        // PNG files of the images chosen, without faults
};

/// The --frames list of the forms that take some images: "A,B-" with A and B from the fault's
/// parameter, each below the image count (0 without images).
inline std::string SomeFrames(std::uint32_t parameter, std::size_t image_count) {
  const std::size_t count = image_count == 0 ? 1 : image_count;
  return std::to_string(parameter % count) + "," + std::to_string((parameter >> 8) % count) + "-";
}

/// With Form::kSheet, the bits of byte 1 that choose how the sheet is written.
enum SheetChoice : std::uint8_t {
  kScaleBits = 0x30,   // --scale 1 + these two bits
  kSomeImages = 0x40,  // only the images SomeFrames() of the parameter chooses (--frames)
  kPages = 0x80,       // pages of at most scale + (byte 3 mod 64) pixels a side (--max-size)
};

enum class Fault : std::uint8_t {
  kNone = 0,
  kRefuseCreate = 1,  // creating the output of image (parameter mod image_count) fails
  kDiskFull = 2,      // only (parameter) bytes can be written over the whole run
  kRefuseOpen = 3,    // input (parameter mod 3) is held: 0 archive, 1 first, 2 second palette
};

inline constexpr std::size_t kPrefixSize = 8;

/// The inverse of the split done by the fuzz target, for writing seeds.
inline Bytes EncodeFuzzInput(std::size_t name, Fault fault, std::uint32_t parameter,
                             const Bytes& first_palette, const Bytes& second_palette,
                             const Bytes& archive) {
  Bytes out = {static_cast<std::uint8_t>(name | static_cast<std::size_t>(fault) << 3),
               static_cast<std::uint8_t>(parameter >> 16),
               static_cast<std::uint8_t>(parameter >> 8),
               static_cast<std::uint8_t>(parameter),
               static_cast<std::uint8_t>(first_palette.size() >> 8),
               static_cast<std::uint8_t>(first_palette.size()),
               static_cast<std::uint8_t>(second_palette.size() >> 8),
               static_cast<std::uint8_t>(second_palette.size())};
  out.insert(out.end(), first_palette.begin(), first_palette.end());
  out.insert(out.end(), second_palette.begin(), second_palette.end());
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

}  // namespace sprite2bmp::fuzz
