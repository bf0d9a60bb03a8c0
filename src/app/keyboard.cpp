#include "app/keyboard.h"
namespace gs {
void keyboard(unsigned char, int, int) {}
}  // namespace gs
