// The one rule that keeps a run from writing over a file it reads, and from writing or reading
// what is no file (a FIFO would make it wait for ever).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// The files a run reads, each looked at once.
class RunInputs {
 public:
  RunInputs() = default;
  /// `fs`: each input is also known by its identity, through links; null: by its name alone.
  RunInputs(FileSystem* fs, const std::vector<FileName>& names);
  void Add(FileSystem* fs, const FileName& name);

  /// The input that writing `output` would overwrite: one of the same name, or, where `facts`
  /// (the output looked at through links) tells, the same file under another name; null when
  /// none.
  const FileName* OverwrittenBy(const FileName& output,
                                const std::optional<FileFacts>& facts = std::nullopt) const;
  /// The inputs in the order added; OverwrittenBy() points into it.
  const std::vector<FileName>& Names() const { return names_; }

 private:
  std::vector<FileName> names_;
  std::vector<std::optional<FileFacts>> facts_;
};

/// What stands in the way of writing a file.
struct OutputObstacle {
  enum class Kind { kNone, kInput, kLink, kFolder, kNotAFile };
  Kind kind = Kind::kNone;
  const FileName* input = nullptr;  // with kInput: the input it would overwrite
  bool exists = false;              // something has the output's name
};

/// Looks at `output` without opening it: an input of the run, a folder, no regular file, and,
/// unless `through_links`, a symbolic link are in the way.
OutputObstacle CheckOutput(FileSystem& fs, const FileName& output, const RunInputs& inputs,
                           bool through_links);

/// Whether `input` is something that is no file to read (a folder, a FIFO, a device), looked at
/// without opening it; kNone or kFile when it may be opened.
FileFacts::Kind InputKind(FileSystem& fs, const FileName& input);

}  // namespace sprite2bmp
