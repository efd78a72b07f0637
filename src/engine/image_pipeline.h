// The thread engine of both programs: images are read in order, worked on by any thread and
// written strictly in order on the calling thread, all at once. sprite2bmp's --jobs runs on it
// too, an archive for an image.
#pragma once

#include <cstddef>
#include <functional>

namespace sprite2bmp {

/// One step of the pipeline for one image: `image` counts from 0, `slot` (below
/// ImagePipelineShape::slots) names the buffers that the image occupies from its reading until
/// its writing ends.
using ImageStep = std::function<void(std::size_t image, std::size_t slot)>;

struct ImageSteps {
  /// Takes image 0, 1, 2, ... from the input in turn, one call ending before the next begins;
  /// on a thread of its own when threaded. False when there is no such image: the run ends
  /// with the image before.
  std::function<bool(std::size_t image, std::size_t slot)> read;
  /// Called once per image read, on any thread and in any order; may be empty.
  ImageStep work;
  /// Called for image 0, 1, 2, ... in turn, on the calling thread.
  ImageStep write;
};

struct ImagePipelineShape {
  /// Images in flight at once, at least 1: reading runs at most this far ahead of writing.
  std::size_t slots = 1;
  /// False runs every step on the calling thread, one image after the other. True reads on a
  /// thread of its own and works on `workers` more; the calling thread works too while the
  /// image it is to write next is not ready.
  bool threaded = false;
  std::size_t workers = 0;
};

/// Runs the steps for images 0 to at most `most` - 1 and returns how many were written. The
/// first exception of any step ends the run: the images before the failing one are written, no
/// later one is, and the exception propagates once every thread has stopped.
std::size_t RunImagePipeline(std::size_t most, const ImagePipelineShape& shape,
                             const ImageSteps& steps);

}  // namespace sprite2bmp
