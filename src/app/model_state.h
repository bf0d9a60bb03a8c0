// The whole model state of the simulator, start-up and reset.
#pragma once

#include "base/state.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

// Start-up of the program up to the help text: banner, every start value,
// default hand and work, help text. The window, the batch tool and the tests all
// start here.
void start_Model();

// Back to before the first 's': nFIN = mFIN = 0, sgnCALEnd 'N', cntCONTACT 0, qqf = qq0,
// and no contact points, normals or draw flags. Mode, hand, work and element pairs stay.
void reset_Grasp();

void print_Banner();  // the first console line of the program
void print_Help();    // the key help and the selected hand type, to the console

}  // namespace gs
