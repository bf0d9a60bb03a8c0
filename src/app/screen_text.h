// Screen texts that depend only on the model state (no OpenGL).
#pragma once

#include "base/state.h"

namespace gs {

// The mode lines for the given state, top (y = 340) down in steps of 20. Returns
// how many of out[0..4] are filled.
int ModeText(const ModeState& mode, const char* out[5]);
const char* HandName(char HandType);  // nullptr for an unknown type
const char* WorkName(char WORK1);     // nullptr for an unknown work

}  // namespace gs
