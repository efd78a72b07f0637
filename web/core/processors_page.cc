// The page's core is built without threads: every run works on the worker's one thread.
#include "cli/processors.h"

namespace sprite2bmp {

std::size_t UsableProcessorCount() { return 1; }

}  // namespace sprite2bmp
