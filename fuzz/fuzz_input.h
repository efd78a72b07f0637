// How one fuzz input is laid out: an 8-byte prefix, the two palette files, then the archive.
//
//   byte 0     bits 0-2: which archive name (kArchiveNames); bits 3-4: which fault (Fault);
//              bits 5-6: what is written (Form); bit 7: with a sheet, pages of at most
//              1 + (byte 3 mod 64) pixels a side (--max-size)
//   bytes 1-3  the fault's parameter, big-endian
//   bytes 4-5  length of the first palette file, big-endian (cut to what is there)
//   bytes 6-7  length of the second palette file, likewise
//   then       the first palette file, the second, and the archive: every byte that is left
//
// Missing prefix bytes count as 0, so every input means something.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sprite2bmp::fuzz {

using Bytes = std::vector<std::uint8_t>;

/// Archive names with and without folders and extensions; outputs must stay in their folder.
inline constexpr std::array<const char*, 8> kArchiveNames = {
    "pack.dat", "d/pack.dat", "d/old.set/pack", "d/e/x.", "pack", "d/a:b", "d/c\\e.f", "d/.dat"};
inline constexpr const char* kFirstPalette = "low.pal";
inline constexpr const char* kSecondPalette = "d/high.pal";

enum class Form : std::uint8_t {
  kBmp = 0,       // a BMP file per image, as the classic run writes them
  kPng = 1,       // a PNG file per image
  kSheet = 2,     // one sprite sheet
  kManifest = 3,  // BMP files and the manifest, without faults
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
