#include "cuboid/cuboid.h"
namespace gs {
// placeholder until the cuboid search lands
int FingerCuboidContact2(int, int, double&, Vec3&, Vec3&, Vec3&, int& ContSol2) { ContSol2 = 0; return 0; }
}  // namespace gs
