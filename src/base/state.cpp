#include "base/state.h"

namespace gs {

// One model per thread: a sweep runs an independent model on each worker.
thread_local GS_CONSTINIT ModeState Mode;
thread_local GS_CONSTINIT ViewState View;
thread_local GS_CONSTINIT HandSelection Sel;
thread_local GS_CONSTINIT JointAngles Ang;

}  // namespace gs
