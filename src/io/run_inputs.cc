/*
 * Tells whether writing a path would destroy something the run reads or meet something that is no
 * regular file. Each input is examined once, when added; its name and facts share an index in two
 * vectors. CheckOutput() examines the output afresh and compares it with them, so all inputs must
 * be added first.
 */
#include "io/run_inputs.h"

namespace sprite2bmp {

RunInputs::RunInputs(FileSystem* fs, const std::vector<FileName>& names) {
  for (const FileName& name : names) Add(fs, name);
}

void RunInputs::Add(FileSystem* fs, const FileName& name) {
  names_.push_back(name);
  // A failed or skipped look is stored too, which keeps both vectors the same length.
  facts_.push_back(fs != nullptr ? fs->Examine(name, true) : std::nullopt);
}

const FileName* RunInputs::OverwrittenBy(const FileName& output,
                                         const std::optional<FileFacts>& facts) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (SameFileName(names_[i], output)) return &names_[i];
    if (facts && facts_[i] && facts_[i]->SameFileAs(*facts)) return &names_[i];
  }
  return nullptr;
}

OutputObstacle CheckOutput(FileSystem& fs, const FileName& output, const RunInputs& inputs,
                           bool through_links) {
  OutputObstacle obstacle;
  std::optional<FileFacts> facts = fs.Examine(output, through_links);
  obstacle.exists = facts && facts->kind != FileFacts::Kind::kNone;
  using Kind = FileFacts::Kind;
  if (facts && facts->kind == Kind::kLink) {
    obstacle.kind = OutputObstacle::Kind::kLink;
    return obstacle;
  }
  if (facts && facts->kind == Kind::kFolder) obstacle.kind = OutputObstacle::Kind::kFolder;
  if (facts && facts->kind == Kind::kOther) obstacle.kind = OutputObstacle::Kind::kNotAFile;
  // Asked last, so kInput replaces kFolder or kNotAFile. The pointer leads into `inputs`, and a
  // later Add() may invalidate it.
  if (const FileName* input = inputs.OverwrittenBy(output, facts)) {
    obstacle.kind = OutputObstacle::Kind::kInput;
    obstacle.input = input;
  }
  return obstacle;
}

FileFacts::Kind InputKind(FileSystem& fs, const FileName& input) {
  const std::optional<FileFacts> facts = fs.Examine(input, true);
  return facts ? facts->kind : FileFacts::Kind::kNone;
}

}  // namespace sprite2bmp
