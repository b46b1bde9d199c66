// Linked into every test and benchmark program: before any test, the storage is told the
// formats' names, as the program's main does first.
#include "replay/session_formats.h"

namespace {

const bool kFormatsTold = (tvx::useSessionFormats(), true);

}  // namespace
