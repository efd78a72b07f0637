/*
 * Builds output file names from an archive's name: the stem and '_' are put together once, then
 * each image's number and the extension are added behind them. One buffer, name_, serves every
 * call, and stem_size_ marks where its fixed part ends.
 */
#include "cli/output_name.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>

namespace sprite2bmp {

FileName OutputName(const FileName& archive, std::size_t image) {
  return OutputNames(archive).For(image);
}

OutputNames::OutputNames(const FileName& archive, const FileName& folder, const char* extension)
    : extension_(extension) {
  // Searching for separators along with the dot keeps a dot in a folder's name from counting as an
  // extension: "a.b/walk" stays whole, "a.b/walk.dat" loses ".dat".
  const FileNameChar delimiters[] = {'.', '\\', ':', '/', 0};
  const auto last = archive.find_last_of(delimiters);
  FileName stem =
      last != FileName::npos && archive[last] == '.' ? archive.substr(0, last) : archive;
  if (!folder.empty()) {
    const auto folder_end = std::find_if(stem.rbegin(), stem.rend(), IsFolderSeparator);
    // base() points just past the last separator, so only the archive's own folders go.
    stem.erase(stem.begin(), folder_end.base());
    name_ = folder;
    if (!IsFolderSeparator(folder.back())) {
      name_.push_back(std::filesystem::path::preferred_separator);
    }
  }
  name_ += stem;
  name_.push_back('_');
  stem_size_ = name_.size();
}

// The returned reference is to name_, so the next call overwrites the name.
const FileName& OutputNames::For(std::size_t image) {
  char digits[24];
  const char* const digits_begin = digits;
  const char* const digits_end = std::to_chars(digits, std::end(digits), image).ptr;
  name_.resize(stem_size_);
  name_.append(digits_begin, digits_end);
  for (const char* c = extension_; *c != 0; ++c) name_.push_back(static_cast<FileNameChar>(*c));
  return name_;
}

FileName OutputNames::Whole(const char* suffix) const {
  // Leaves out the '_' that ends the fixed part.
  FileName whole = name_.substr(0, stem_size_ - 1);
  for (const char* c = suffix; *c != 0; ++c) whole.push_back(static_cast<FileNameChar>(*c));
  return whole;
}

}  // namespace sprite2bmp
