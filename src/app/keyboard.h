// Keyboard command modes: the window's keyboard callback, also driven by the batch tool.
#pragma once

namespace gs {
void keyboard(unsigned char key, int x, int y);
}  // namespace gs
