/*
 * Maps a failure kind to its printable name by a switch; a value matching no case yields
 * "Exception".
 */
#include "stream/error.h"

namespace sprite2bmp {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::EFOpenError:
      return "EFOpenError";
    case ErrorKind::EFCreateError:
      return "EFCreateError";
    case ErrorKind::EWriteError:
      return "EWriteError";
  }
  return "Exception";
}

}  // namespace sprite2bmp
