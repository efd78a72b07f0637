/*
 * Forms and parses the numbered names that tie an archive to its images. The constructor fixes
 * everything before the number in a buffer; For() cuts the buffer back to that length and appends
 * number and extension. NumberOf() goes the other way, accepting a parsed name whose stem and
 * extension match.
 */
#include "engine/output_name.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>

namespace sprite2bmp {

// Walks back from the last dot over the digits: in "walk_12.bmp" the dot is at 7 and the digits
// start at 5, which gives the stem "walk_", number 12 and extension ".bmp".
std::optional<FrameName> ParseFrameName(const FileName& name) {
  constexpr std::size_t kMostDigits = 9;
  const std::size_t dot = name.find_last_of(FileNameChar('.'));
  if (dot == FileName::npos || dot == 0) return std::nullopt;
  std::size_t digits = dot;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  const std::size_t count = dot - digits;
  // Nine digits give at most 999,999,999, so the sum below cannot overflow even 32 bits.
  if (count == 0 || count > kMostDigits || digits == 0 || name[digits - 1] != '_') {
    return std::nullopt;
  }
  if (count > 1 && name[digits] == '0') return std::nullopt;  // OutputNames writes no zeros ahead
  FrameName parsed;
  for (std::size_t i = digits; i < dot; ++i) {
    parsed.number = parsed.number * 10 + static_cast<std::size_t>(name[i] - '0');
  }
  parsed.stem = name.substr(0, digits);
  parsed.extension = name.substr(dot);
  // A separator after the last dot means that the dot belongs to a folder, as in "a_1.d/x".
  if (std::any_of(parsed.extension.begin(), parsed.extension.end(), IsFolderSeparator)) {
    return std::nullopt;
  }
  return parsed;
}

FileName OutputName(const FileName& archive, std::size_t image) {
  return OutputNames(archive).For(image);
}

OutputNames::OutputNames(const FileName& archive, const FileName& folder, const char* extension)
    : extension_(extension) {
  // These end the search on every system, whatever IsFolderSeparator() says: "walk.dat" loses
  // ".dat", while "a.b/walk" stays whole because "/" is found last.
  const FileNameChar delimiters[] = {'.', '\\', ':', '/', 0};
  const auto last = archive.find_last_of(delimiters);
  FileName stem =
      last != FileName::npos && archive[last] == '.' ? archive.substr(0, last) : archive;
  if (!folder.empty()) {
    stem.erase(0, FolderOf(stem).size());
    name_ = folder;
    if (!IsFolderSeparator(folder.back())) {
      name_.push_back(std::filesystem::path::preferred_separator);
    }
  }
  name_ += stem;
  name_.push_back('_');
  stem_size_ = name_.size();
}

const FileName& OutputNames::For(std::size_t image) {
  // Room for the 20 digits of the largest 64-bit number; to_chars adds no terminating zero.
  char digits[24];
  const char* const digits_begin = digits;
  const char* const digits_end = std::to_chars(digits, std::end(digits), image).ptr;
  name_.resize(stem_size_);
  name_.append(digits_begin, digits_end);
  for (const char* c = extension_; *c != 0; ++c) name_.push_back(static_cast<FileNameChar>(*c));
  return name_;
}

std::optional<std::size_t> OutputNames::NumberOf(const FileName& name) const {
  const std::optional<FrameName> parsed = ParseFrameName(name);
  if (!parsed || parsed->stem != Stem()) return std::nullopt;
  FileName extension;
  for (const char* c = extension_; *c != 0; ++c) extension.push_back(static_cast<FileNameChar>(*c));
  if (parsed->extension != extension) return std::nullopt;
  return parsed->number;
}

FileName OutputNames::Folder() const { return FolderOf(Stem()); }

FileName OutputNames::Whole(const char* suffix) const {
  // The buffer may still hold the number of an earlier For(), so the cut is counted from the
  // stem's size.
  FileName whole = name_.substr(0, stem_size_ - 1);
  for (const char* c = suffix; *c != 0; ++c) whole.push_back(static_cast<FileNameChar>(*c));
  return whole;
}

std::string LastName(const FileName& name) {
  return FileNameToUtf8(name.substr(FolderOf(name).size()));
}

}  // namespace sprite2bmp
