// The window: frame composition, screen text and the toolkit's start-up.
// Compiled into the window program only; the core knows none of it.
#pragma once

#include "base/state.h"

namespace gs {

constexpr int kTextRowLen = 100;  // characters per row of a text block

// One complete frame from the model state: the scene first, the screen text over it.
void usrdisplay();

// Screen text is laid out in a 600 x 600 space with the origin bottom left, black.
// In a window of another size a text keeps its pixel distance to one edge: the
// help block and the mode text to the top, the hand and work names to the bottom.
enum TextEdge { kFromTop, kFromBottom };

// The text is drawn up to its newline; a block row up to its newline or the row's end.
void usrDrawString(float x, float y, void* font, const char* text, TextEdge edge);
void usrDrawText(float x, float y0, int rows, float dy, void* font, const char block[][kTextRowLen],
                 TextEdge edge);

// ---- redraws while the core computes
// The core asks for a redraw at every search trial, far more often than a display
// can show. A redraw is let through once the last drawn frame ended at least one
// display period ago; the ones held back in between are remembered, so that the
// end of the key can draw its final state.
constexpr double kFramePeriod = 1.0 / 60.0;  // s, one frame of a 60 Hz display

struct FramePacer {
  double period = kFramePeriod;  // s
  double lastEnd = -1.0e9;       // s, on the steady clock: end of the last drawn frame
  bool held = false;             // a redraw was held back since that frame
};

bool pace_Frame(FramePacer& pacer, double now);  // true: draw now; false: held back
void frame_Drawn(FramePacer& pacer, double end);

double usrClock();                                  // s, steady clock
void usrredraw();                                   // the core's redraw hook in the window: paced
void usrFrame();                                    // draw one frame now and note it in the pacer
void usrkeyboard(unsigned char key, int x, int y);  // the key, then its final state
long usrFrameCount();                               // frames drawn by usrFrame since start

// A console pause blocks the whole program; while it waits, the mode text area
// says so (the console's pause hook).
extern const char kConsoleWaitText[];
void usrConsoleWait(bool waiting);
// Under them, a line for each whole-scene check that fails: the work bites into the palm,
// the work overlaps a finger at its initial angles.
extern const char kPalmOverlapText[];
extern const char kHandOverlapText[];

// The window of the program: size, toolkit, display mode, title, callbacks and
// clear colour. open_Window stops before the event loop; init_Window enters it and
// returns when the window is closed.
extern const char kWindowTitle[];
void open_Window(int argc, char** argv);
void init_Window(int argc, char** argv);

// Mesa's software rasteriser draws this program's frames fastest with one thread
// (many small draw calls, each flushed); sets LP_NUM_THREADS=1 unless the user has
// set it. Call before the toolkit opens the display.
void default_RasterThreads();

}  // namespace gs
