// The whole model state of the simulator, start-up and reset.
#pragma once

#include "base/state.h"
#include "grasp/records.h"
#include "grasp/stepping.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

// Start-up of the program up to the help text: banner, every start value,
// default hand and work, help text. The window, the batch tool and the tests all
// start here.
void start_Model();

void reset_Grasp();

void print_Banner();
void print_Help();

}  // namespace gs
