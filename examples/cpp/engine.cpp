// The engines of the installed core: one grasp from a request, then a small sweep on all
// cores, the same numbers the tools print.
//   engine
#include <cstdio>

#include <graspsim/base/console.h>
#include <graspsim/run/scene.h>
#include <graspsim/run/sweep.h>

int main() {
  gs::set_ConsoleStream(nullptr);  // no banner, no help text, no result lines

  gs::GraspRequest req;
  req.scene.hand = 3;
  req.scene.work = 1;  // the sphere at its default pose
  req.grasp = true;
  req.quality.on = true;
  gs::GraspResult g;
  gs::compute_Grasp(req, g);
  std::printf("sphere: contacts %d  force closure %s  epsilon %.4f\n", g.cntCONTACT,
              g.quality.force_closure ? "yes" : "no", g.quality.epsilon);

  gs::SweepOptions o;
  o.works = {4};
  o.hands = {3};
  o.axis[0] = gs::grid_Axis(-10.0, 10.0, 10.0);  // x of the cuboid at -10, 0, 10 mm
  std::string err;
  if (!gs::check_Sweep(o, err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 2;
  }
  gs::run_Sweep(o, 0, gs::sweep_Count(o), 0, [](const gs::SweepRow& r, const std::string&) {
    std::printf("cuboid x %g: contacts %d  epsilon %.4f\n", r.scene.pose[0], r.grasp.cntCONTACT,
                r.grasp.quality.epsilon);
    return true;
  });
  return g.cntCONTACT > 0 ? 0 : 1;
}
