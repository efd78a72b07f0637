// Names of the BMP files written for an archive.
#pragma once

#include <cstddef>
#include <optional>

#include "io/file_name.h"

namespace sprite2bmp {

/// The archive name with its extension replaced by "_<image>.bmp": the extension starts at the
/// last "." that comes after every "/", "\" and ":"; without one the suffix is appended.
FileName OutputName(const FileName& archive, std::size_t image);

/// A name of the form STEM_N.EXT, as OutputNames forms them: N in decimal without leading zeros
/// (at most nine digits), EXT the part after the last ".".
struct FrameName {
  FileName stem;  // with its folders and the "_"
  std::size_t number = 0;
  FileName extension;  // with its dot
};

/// `name` taken apart as a FrameName; none when it is not of that form.
std::optional<FrameName> ParseFrameName(const FileName& name);

/// The names of OutputName() for one archive, formed in one reused buffer: once it has held the
/// longest name, forming a name allocates nothing.
class OutputNames {
 public:
  /// With a non-empty `folder`, the names lie in it: the folder, a separator unless the folder
  /// ends in one, then the archive's name without its own folders, and the suffix; what ends a
  /// folder's name is the system's rule (IsFolderSeparator). The names end in `extension`
  /// (ASCII, with its dot). sprite2bmp writes these names and bmp2sprite reads them.
  explicit OutputNames(const FileName& archive, const FileName& folder = {},
                       const char* extension = ".bmp");

  /// OutputName(archive, image) or its name in the folder; valid until the next call.
  const FileName& For(std::size_t image);

  /// The image number n for which For(n) is `name`; none when there is no such n.
  std::optional<std::size_t> NumberOf(const FileName& name) const;

  /// The folder part of Stem(), with its final separator; empty for the current folder.
  FileName Folder() const;

  /// Everything before the image number: two archives with the same stem write the same files.
  FileName Stem() const { return name_.substr(0, stem_size_); }

  /// The stem without its "_", then `suffix` (ASCII): where a file for the whole archive goes.
  FileName Whole(const char* suffix) const;

 private:
  FileName name_;
  std::size_t stem_size_;  // the archive name without its extension, and "_"
  const char* extension_;
};

/// The file name without its folders (as this system reads them: IsFolderSeparator()), in UTF-8.
std::string LastName(const FileName& name);

}  // namespace sprite2bmp
