#include "base/state.h"

namespace gs {

// One model per thread: a sweep runs an independent model on each worker. The braces make
// the zero start a constant initialisation to clang as well.
thread_local GS_CONSTINIT ModeState Mode{};
thread_local GS_CONSTINIT ViewState View{};
thread_local GS_CONSTINIT HandSelection Sel{};
thread_local GS_CONSTINIT JointAngles Ang{};

}  // namespace gs
