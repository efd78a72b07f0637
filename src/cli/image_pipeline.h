// Runs the images of a run through decoding, encoding and writing at once, on several threads,
// while the files come out strictly in image order.
#pragma once

#include <cstddef>
#include <functional>

namespace sprite2bmp {

/// One step of the pipeline for one image: `image` counts from 0, `slot` (below
/// ImagePipelineShape::slots) names the buffers that the image occupies from its decoding until
/// its writing ends.
using ImageStep = std::function<void(std::size_t image, std::size_t slot)>;

struct ImageSteps {
  /// Called for image 0, 1, 2, ... in turn, one call ending before the next begins; mostly on
  /// a thread of its own, on the calling thread when that would otherwise wait for it.
  ImageStep decode;
  /// Called once per decoded image, on any thread and in any order; may be empty.
  ImageStep encode;
  /// Called for image 0, 1, 2, ... in turn, on the calling thread.
  ImageStep write;
};

struct ImagePipelineShape {
  /// Images in flight at once, at least 1: decoding runs at most this far ahead of writing.
  std::size_t slots = 1;
  /// False runs every step on the calling thread, one image after the other; true decodes on a
  /// thread of its own and encodes on `encoders` more (at least one).
  bool threaded = false;
  std::size_t encoders = 1;
};

/// Runs the steps for images 0 to count - 1. The first exception of any step ends the run: the
/// images before the failing one are written, no later one is, and the exception propagates
/// once every thread has stopped.
void RunImagePipeline(std::size_t count, const ImagePipelineShape& shape, const ImageSteps& steps);

}  // namespace sprite2bmp
