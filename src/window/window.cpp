// Start-up of the window toolkit.
#include <GL/freeglut.h>

#include <cstdlib>

#include "window/display.h"
#include "render/render.h"

namespace gs {

const char kWindowTitle[] =
    "F:Robot Choice, O:Obstacle Set, A:Cal.of Goal Pose, B:Path Generation, C:Path Motion";

void open_Window(int argc, char** argv) {
  glutInitWindowSize(600, 600);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutCreateWindow(kWindowTitle);
  glutDisplayFunc(usrFrame);
  glutReshapeFunc(usrreshape);
  glutKeyboardFunc(usrkeyboard);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void init_Window(int argc, char** argv) {
  open_Window(argc, argv);
  // Closing the window returns here instead of exiting inside the toolkit, so the
  // program ends through its own exit path.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutMainLoop();
}

void default_RasterThreads() {
  setenv("LP_NUM_THREADS", "1", 0);
}

}  // namespace gs
