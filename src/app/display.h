// The window: frame composition, screen text and the toolkit's start-up.
// Compiled into the window program only; the core knows none of it.
#pragma once

#include "base/state.h"

namespace gs {

constexpr int kTextRowLen = 100;  // characters per row of a text block

// One complete frame from the model state; the display callback and redraw hook.
void usrdisplay();

// Text in window pixels, origin bottom left of a 600 x 600 area, black. The text
// is drawn up to its newline; a block row up to its newline or the row's end.
void usrDrawString(float x, float y, void* font, const char* text);
void usrDrawText(float x, float y0, int rows, float dy, void* font,
                 const char block[][kTextRowLen]);

// The window of the program: size, toolkit, display mode, title, callbacks and
// clear colour. open_Window stops before the event loop; init_Window enters it and
// returns when the window is closed.
extern const char kWindowTitle[];
void open_Window(int argc, char** argv);
void init_Window(int argc, char** argv);

}  // namespace gs
