/*
 * Supplies the program's version string, which a build may define beforehand.
 */
#include "base/version.h"

#ifndef GRASPSIM_VERSION
#define GRASPSIM_VERSION "0.0.0"
#endif

namespace gs {
const char* version_String() {
  return GRASPSIM_VERSION;
}
}  // namespace gs
