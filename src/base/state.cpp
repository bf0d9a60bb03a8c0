#include "base/state.h"

namespace gs {

// One model per thread: a sweep runs an independent model on each worker.
thread_local ModeState Mode;
thread_local ViewState View;
thread_local HandSelection Sel;
thread_local JointAngles Ang;

}  // namespace gs
