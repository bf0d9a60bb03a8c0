// One whole grasp on the installed core: choose a work, step the six links as the
// 's' key does, print every contact in the base frame.
//   grasp_one [1..4]    sphere, cylinder, cone (the start-up scene, the default), cuboid
#include <cstdio>
#include <cstring>

#include <graspsim/app/keyboard.h>
#include <graspsim/app/model_state.h>
#include <graspsim/base/console.h>
#include <graspsim/base/hooks.h>

int main(int argc, char** argv) {
  const char work = argc > 1 ? argv[1][0] : '3';
  if (argc > 2 || work < '1' || work > '4' || (argc > 1 && std::strlen(argv[1]) != 1)) {
    std::fprintf(stderr, "usage: grasp_one [1..4]\n");
    return 2;
  }

  gs::set_ConsoleStream(nullptr);  // no banner, no help text, no result lines
  gs::set_RedrawHook(nullptr);     // no window to redraw
  gs::start_Model();
  if (work != '3') {  // the cone is the start-up work, at its start-up pose
    gs::keyboard('W', 0, 0);
    gs::keyboard(static_cast<unsigned char>(work), 0, 0);
  }
  gs::keyboard('A', 0, 0);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);

  std::printf("work %s  hand %c  contacts %d\n", gs::Work.work, gs::Sel.HandType,
              gs::Mode.cntCONTACT);
  for (int n = 1; n <= 3; n++) {
    for (int m = 1; m <= gs::Hand.NJ[n]; m++) {
      std::printf("finger %d joint %d  q %9.6f rad", n, m, gs::Ang.qqf[n][m]);
      if (gs::Cont.sgnCONTDraw[n][m] == 'y') {
        const gs::Vec3& p = gs::Cont.CPNTA[n][m];
        std::printf("  contact (%.4f, %.4f, %.4f) mm", p.x, p.y, p.z);
      }
      std::printf("\n");
    }
  }
  return gs::Mode.cntCONTACT > 0 ? 0 : 1;
}
