// Keyboard command modes: the window's keyboard callback, also driven by the batch tool.
#pragma once

namespace gs {
// A mode key ('I', 'H', 'W', 'M', 'J', 'A') changes the mode; any other key is a command of
// the current mode. Every key ends with a redraw. x, y are the toolkit's and not used.
void keyboard(unsigned char key, int x, int y);
}  // namespace gs
