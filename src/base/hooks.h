// The seam between the core and whoever hosts it: the window redraws and exits
// for real, the batch tool and the tests count or record.
#pragma once

namespace gs {

using RedrawHook = void (*)();
using ExitHook = void (*)(int status);

void set_RedrawHook(RedrawHook fn);  // nullptr: redraw does nothing
void redraw();                       // every "redraw the window" of the core

// nullptr: std::exit. A test hook may return; gs_exit then returns to the caller.
void set_ExitHook(ExitHook fn);
void gs_exit(int status);

}  // namespace gs
