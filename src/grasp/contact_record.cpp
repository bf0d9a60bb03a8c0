#include "base/hooks.h"
#include "grasp/records.h"

namespace gs {

thread_local GS_CONSTINIT ContactRecord Cont;

void store_Contact(int n, int m, const Vec3& RC, const Vec3& NF, const Vec3& NW) {
  (void)NF;  // the finger normal is not kept
  Cont.CPNTA[n][m] = VecAdd(Link.JM, MatVec(Link.Efm, RC));
  Cont.NWA[n][m] = MatVec(Link.Efm, NW);
  redraw();
}

}  // namespace gs
